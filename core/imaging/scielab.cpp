// SPDX-License-Identifier: MIT
#include "core/imaging/scielab.h"

#include <algorithm>
#include <cmath>

namespace kpx {

namespace {

// Computes the measure by turning each pixel into three opponent values, blurring each channel
// with its own Gaussians, and comparing the results as Lab colours. The constructor prepares the
// weight tables, then filters the original with them; difference() sends the other picture through
// the same filtered() and averages over the samples. These weights sum to 1 (1.00327 + 0.114416 -
// 0.117686), so a flat area keeps its value; the negative one subtracts a wide blur.
constexpr SpreadGaussian kLuminance[] = {{1.00327, 0.05}, {0.114416, 0.225}, {-0.117686, 7.0}};
constexpr SpreadGaussian kRedGreen[] = {{0.616725, 0.0685}, {0.383275, 0.826}};
constexpr SpreadGaussian kBlueYellow[] = {{0.567885, 0.0920}, {0.432115, 0.6451}};

// The inverse of the opponent matrix.
std::array<double, 9> inverse_opponent()
{
    const auto &c = opponent_channels();
    const double a = c[0].fromXyz[0], b = c[0].fromXyz[1], d = c[0].fromXyz[2];
    const double e = c[1].fromXyz[0], f = c[1].fromXyz[1], g = c[1].fromXyz[2];
    const double h = c[2].fromXyz[0], i = c[2].fromXyz[1], j = c[2].fromXyz[2];
    // About 0.159 with the present coefficients, well away from 0, so the divisions below are
    // sound. A changed matrix must stay invertible.
    const double det = a * (f * j - g * i) - b * (e * j - g * h) + d * (e * i - f * h);
    // Cofactors over the determinant, already transposed, in row order: the first three give X,
    // the next three Y, the last three Z.
    return {(f * j - g * i) / det, (d * i - b * j) / det, (b * g - d * f) / det,
            (g * h - e * j) / det, (a * j - d * h) / det, (d * e - a * g) / det,
            (e * i - f * h) / det, (b * h - a * i) / det, (a * f - b * e) / det};
}

} // namespace

const std::array<OpponentChannel, 3> &opponent_channels()
{
    // Built on the first call. The spans point at the constant arrays above, which last as long as
    // the program, so they never dangle.
    static const std::array<OpponentChannel, 3> channels = {{
        {{0.279, 0.72, -0.107}, kLuminance},
        {{-0.449, 0.29, -0.077}, kRedGreen},
        {{0.086, -0.59, 0.501}, kBlueYellow},
    }};
    return channels;
}

std::array<double, 3> opponent_of_xyz(const Xyz &c)
{
    std::array<double, 3> o{};
    for (int k = 0; k < 3; ++k) {
        const auto &m = opponent_channels()[size_t(k)].fromXyz;
        // With X = Y = Z = 1 the three results are 0.892, -0.236 and -0.003.
        o[size_t(k)] = m[0] * c.x + m[1] * c.y + m[2] * c.z;
    }
    return o;
}

Xyz xyz_of_opponent(const std::array<double, 3> &o)
{
    // Kept after the first call because this function runs for every sample; being derived from
    // the matrix, it follows any change to the coefficients.
    static const std::array<double, 9> m = inverse_opponent();
    return {m[0] * o[0] + m[1] * o[1] + m[2] * o[2], m[3] * o[0] + m[4] * o[1] + m[5] * o[2],
            m[6] * o[0] + m[7] * o[1] + m[8] * o[2]};
}

std::vector<double> gaussian_taps(double spread)
{
    // Solves exp(-r^2 / spread^2) = 1/1000, which gives r = 2.63 * spread. A spread of 1 gives
    // radius 3 and seven taps. The spread must be above 0, or the middle tap becomes 0 / 0.
    const int radius = std::max(1, int(std::ceil(spread * std::sqrt(std::log(1000.0)))));
    std::vector<double> taps(size_t(2 * radius + 1));
    double sum = 0;
    // There is no factor 2 in the exponent, so the spread is the standard deviation times the
    // square root of 2.
    for (int i = -radius; i <= radius; ++i) sum += taps[size_t(i + radius)] = std::exp(-double(i) * i / (spread * spread));
    for (double &t : taps) t /= sum;
    return taps;
}

ScielabMeasure::Axis ScielabMeasure::axis(int pixels, int upsample, double spread)
{
    const std::vector<double> taps = gaussian_taps(spread);
    const int radius = int(taps.size() / 2), samples = pixels * upsample;
    Axis a;
    a.pixels = pixels;
    // Starts as an empty range, first past the end and last before the start, so the first tap
    // sets both.
    a.first.assign(size_t(samples), pixels);
    a.last.assign(size_t(samples), -1);
    a.weight.assign(size_t(samples) * size_t(pixels), 0.0);
    for (int o = 0; o < samples; ++o)
        for (int i = -radius; i <= radius; ++i) {
            // Clamping repeats the edge pixel and the division finds the source pixel. With 2
            // pixels upsampled 4 times, sample 3 at offset 1 reads pixel 1, and at offset -5 it
            // reads pixel 0.
            const int p = std::clamp(o + i, 0, samples - 1) / upsample;
            // Adds rather than assigns, as several taps fall on one pixel; the weights of a sample
            // still sum to 1.
            a.weight[size_t(o) * size_t(pixels) + size_t(p)] += taps[size_t(i + radius)];
            a.first[size_t(o)] = std::min(a.first[size_t(o)], p);
            a.last[size_t(o)] = std::max(a.last[size_t(o)], p);
        }
    return a;
}

ScielabMeasure::ScielabMeasure(const QImage &original, double pixelsPerDegree, int upsample)
    : m_width(original.width()), m_height(original.height()), m_upsample(std::max(1, upsample))
{
    // Turns degrees into samples: 32 pixels per degree upsampled 4 times is 128, so a spread of
    // 0.05 becomes 6.4 samples.
    const double samplesPerDegree = pixelsPerDegree * m_upsample;
    for (size_t c = 0; c < 3; ++c)
        for (const SpreadGaussian &g : opponent_channels()[c].kernel)
            m_passes[c].push_back({g.weight, axis(m_width, m_upsample, g.spread * samplesPerDegree),
                                   axis(m_height, m_upsample, g.spread * samplesPerDegree)});
    // Must follow the loop, since filtered() reads m_passes.
    m_reference = filtered(original);
}

std::vector<Lab> ScielabMeasure::filtered(const QImage &picture) const
{
    const int w = m_width, h = m_height, sw = w * m_upsample, sh = h * m_upsample;
    const auto &lin = linear_of_srgb8();
    std::array<std::vector<double>, 3> plane;
    for (auto &p : plane) p.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The loops use the original's size, so the picture must be at least as large. Alpha
            // is not used.
            const QRgb c = picture.pixel(x, y);
            const auto o = opponent_of_xyz(xyz_of_linear(lin[size_t(qRed(c))], lin[size_t(qGreen(c))], lin[size_t(qBlue(c))]));
            for (size_t k = 0; k < 3; ++k) plane[k][size_t(y) * w + x] = o[k];
        }
    std::array<std::vector<double>, 3> out;
    // Each pass overwrites this whole buffer, so it needs no clearing, while out adds up the
    // passes of a channel.
    std::vector<double> rows(size_t(h) * size_t(sw));   // filtered along x, per pixel row
    for (size_t k = 0; k < 3; ++k) {
        out[k].assign(size_t(sw) * size_t(sh), 0.0);
        for (const Pass &pass : m_passes[k]) {
            // A two-dimensional Gaussian is the product of two one-dimensional ones, so filtering
            // along x and then y gives the same result for far less work.
            for (int y = 0; y < h; ++y)
                for (int sx = 0; sx < sw; ++sx) {
                    const double *wx = &pass.x.weight[size_t(sx) * size_t(w)];
                    double s = 0;
                    for (int x = pass.x.first[size_t(sx)]; x <= pass.x.last[size_t(sx)]; ++x) s += wx[x] * plane[k][size_t(y) * w + x];
                    rows[size_t(y) * sw + sx] = s;
                }
            for (int sy = 0; sy < sh; ++sy) {
                const double *wy = &pass.y.weight[size_t(sy) * size_t(h)];
                double *o = &out[k][size_t(sy) * sw];
                for (int y = pass.y.first[size_t(sy)]; y <= pass.y.last[size_t(sy)]; ++y) {
                    // The Gaussian's weight enters only in this second stage; applied along x as
                    // well, it would be squared.
                    const double f = pass.weight * wy[y];
                    const double *r = &rows[size_t(y) * sw];
                    for (int sx = 0; sx < sw; ++sx) o[sx] += f * r[sx];
                }
            }
        }
    }
    std::vector<Lab> lab(size_t(sw) * size_t(sh));
    // Lab is not linear in light, so the conversion has to wait until the blurred channels are
    // complete.
    for (size_t i = 0; i < lab.size(); ++i) lab[i] = lab_of_xyz(xyz_of_opponent({out[0][i], out[1][i], out[2][i]}));
    return lab;
}

double ScielabMeasure::difference(const QImage &reproduction) const
{
    const std::vector<Lab> got = filtered(reproduction);
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i) sum += ciede2000(m_reference[i], got[i]);
    // An empty picture gives 0 instead of dividing by zero.
    return got.empty() ? 0.0 : sum / double(got.size());
}

double scielab_difference(const QImage &original, const QImage &reproduction, double pixelsPerDegree, int upsample)
{
    // Filters the original anew at each call; to compare many pictures with one original, keep a
    // ScielabMeasure.
    return ScielabMeasure(original, pixelsPerDegree, upsample).difference(reproduction);
}

} // namespace kpx
