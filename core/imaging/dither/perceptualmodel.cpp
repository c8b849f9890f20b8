// SPDX-License-Identifier: MIT
#include "core/imaging/dither/perceptualmodel.h"

#include "core/imaging/colorspace.h"
#include "core/imaging/scielab.h"

#include <algorithm>
#include <cmath>

namespace kpx::dither_detail {

namespace {

// One Gaussian (spread in pixels) on canvas pixels: the weight of a source pixel at offset d
// seen over a pixel's square, both squares sampled 4 x 4; trimmed where it falls under 1 %.
std::vector<float> pixel_kernel(double spread)
{
    constexpr int sub = 4;
    const std::vector<double> fine = gaussian_taps(spread * sub);
    const int fr = int(fine.size() / 2), radius = (fr + sub - 1) / sub + 1;
    std::vector<double> k(size_t(2 * radius + 1), 0.0);
    for (int d = -radius; d <= radius; ++d)
        for (int o = 0; o < sub; ++o)
            for (int i = 0; i < sub; ++i) {
                const int off = sub * d + i - o;
                if (std::abs(off) <= fr) k[size_t(d + radius)] += fine[size_t(off + fr)] / sub;
            }
    int keep = radius;
    while (keep > 0 && k[size_t(radius + keep)] < 0.01 * k[size_t(radius)]) --keep;
    return std::vector<float>(k.begin() + (radius - keep), k.begin() + (radius + keep + 1));
}

// The 2-D taps of one channel at radius r (zero where its Gaussians do not reach).
std::vector<float> channel_taps(const std::vector<KernelPart> &parts, int r)
{
    const int side = 2 * r + 1;
    std::vector<float> t(size_t(side) * size_t(side), 0.0f);
    for (const KernelPart &part : parts) {
        const std::vector<float> &k = part.taps;
        const int kr = int(k.size() / 2);
        for (int dy = -kr; dy <= kr; ++dy)
            for (int dx = -kr; dx <= kr; ++dx)
                t[size_t(dy + r) * size_t(side) + size_t(dx + r)] += part.weight * k[size_t(dy + kr)] * k[size_t(dx + kr)];
    }
    return t;
}

KernelSet kernel_set(const std::array<std::vector<KernelPart>, 3> &parts, float weight)
{
    KernelSet k;
    k.weight = weight;
    k.parts = parts;
    k.channels = parts[1].empty() && parts[2].empty() ? 1 : 3;
    for (size_t c = 0; c < 3; ++c)
        for (const KernelPart &part : parts[c]) k.reach = std::max(k.reach, int(part.taps.size() / 2));
    for (size_t c = 0; c < 3; ++c) k.wide[c] = channel_taps(parts[c], k.reach);
    return k;
}

// sum_d K_i(d) K_j(d - (0, dy)) for each pair of channels.
std::array<std::array<double, 3>, 3> overlap(const KernelSet &k, int dy)
{
    std::array<std::array<double, 3>, 3> s{};
    const int r = k.reach, side = 2 * r + 1;
    for (int y = -r + dy; y <= r; ++y)
        for (int x = -r; x <= r; ++x) {
            const size_t t = size_t(y + r) * size_t(side) + size_t(x + r), b = t - size_t(dy) * size_t(side);
            for (size_t i = 0; i < 3; ++i)
                for (size_t j = 0; j < 3; ++j) s[i][j] += double(k.wide[i][t]) * k.wide[j][b];
        }
    return s;
}

EyeModel build_model(const EyeSettings &e)
{
    std::array<std::vector<KernelPart>, 3> eye, second, far;
    for (size_t c = 0; c < 3; ++c)
        for (const SpreadGaussian &g : opponent_channels()[c].kernel) {
            if (g.spread > 2.0) continue;
            eye[c].push_back({float(g.weight), pixel_kernel(g.spread * e.pixelsPerDegree)});
            if (e.secondWeight > 0 && (c == 0 || !e.secondLuminanceOnly)) second[c].push_back({float(g.weight), pixel_kernel(g.spread * e.secondPixelsPerDegree)});
            if (c == 0) far[c].push_back({float(g.weight), pixel_kernel(g.spread * e.farPixelsPerDegree)});
        }
    EyeModel m;
    m.views.push_back(kernel_set(eye, 1.0f));
    m.views.back().reweighed = true;
    if (e.secondWeight > 0) {
        m.views.push_back(kernel_set(second, e.secondWeight));
        m.views.back().reweighed = true;
    }
    if (e.farWeight > 0) m.views.push_back(kernel_set(far, e.farWeight));
    if (e.meanWeight > 0) {
        std::array<std::vector<KernelPart>, 3> mean;
        for (auto &channel : mean) channel.push_back({1.0f, pixel_kernel(e.meanSpread)});
        m.views.push_back(kernel_set(mean, e.meanWeight));
        m.views.back().form = 1;
        m.views.back().mean = true;
    }
    for (KernelSet &k : m.views) {
        const auto s0 = overlap(k, 0), s1 = overlap(k, 1);
        auto at = [&](const auto &s, size_t i, size_t j) { return float(k.weight * s[i][j]); };
        k.self = {at(s0, 0, 0), at(s0, 0, 1), at(s0, 0, 2), at(s0, 1, 1), at(s0, 1, 2), at(s0, 2, 2)};
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j) k.below.m[i][j] = at(s1, i, j);
    }
    return m;
}

} // namespace

namespace {

// `in` blurred with one separable part along x and then y, added to `out` times the part's
// weight; `mass` gets the weight of the taps that fall inside the picture.
void add_part(const KernelPart &part, const std::vector<float> &in, int w, int h, std::vector<float> &out,
              std::vector<float> &mass)
{
    const int r = int(part.taps.size() / 2);
    const float *k = part.taps.data() + r;
    auto inside = [&](int i, int n) {
        float s = 0;
        for (int d = std::max(-r, -i); d <= std::min(r, n - 1 - i); ++d) s += k[d];
        return s;
    };
    std::vector<float> across(in.size()), xMass(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) xMass[size_t(x)] = inside(x, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int d = std::max(-r, -x); d <= std::min(r, w - 1 - x); ++d) s += k[d] * in[size_t(y * w + x + d)];
            across[size_t(y * w + x)] = s;
        }
    for (int y = 0; y < h; ++y) {
        const float yMass = inside(y, h);
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int d = std::max(-r, -y); d <= std::min(r, h - 1 - y); ++d) s += k[d] * across[size_t((y + d) * w + x)];
            out[size_t(y * w + x)] += part.weight * s;
            mass[size_t(y * w + x)] += part.weight * xMass[size_t(x)] * yMass;
        }
    }
}

} // namespace

Planes KernelSet::blur(const Planes &in, int w, int h, bool normalise) const
{
    Planes out;
    const size_t n = size_t(w) * size_t(h);
    for (size_t c = 0; c < 3; ++c) {
        out[c].assign(n, 0.0f);
        std::vector<float> mass(n, 0.0f);
        for (const KernelPart &part : parts[c]) add_part(part, in[c], w, h, out[c], mass);
        if (normalise)
            for (size_t q = 0; q < n; ++q)
                if (mass[q] > 0) out[c][q] /= mass[q];
    }
    return out;
}

const EyeModel &eye_model(const EyeSettings &settings)
{
    thread_local EyeModel model;
    thread_local EyeSettings built{-1, -1, -1, -1, -1, -1, -1, true};
    if (!(built == settings)) {
        model = build_model(settings);
        built = settings;
    }
    return model;
}

namespace {

constexpr double kEps = 216.0 / 24389.0, kKappa = 24389.0 / 27.0;

double lab_f(double t) { return t > kEps ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }
double lab_df(double t) { return t > kEps ? 1.0 / (3.0 * std::cbrt(t * t)) : kKappa / 116.0; }
double y_of_lightness(double L)
{
    const double fy = (L + 16.0) / 116.0;
    return fy > 6.0 / 29.0 ? fy * fy * fy : (116.0 * fy - 16.0) / kKappa;
}

} // namespace

Opponent opponent_of_linear(float r, float g, float b)
{
    const auto o = opponent_of_xyz(xyz_of_linear(r, g, b));
    return {float(o[0]), float(o[1]), float(o[2])};
}

namespace {

// The slope of f between the points `chord` L* units below and above t (within 0..100): the
// difference a step of a typical size between console colours makes, the same either way.
double chord_slope(double t, double chord)
{
    const double L = 116.0 * lab_f(t) - 16.0;
    const double lo = std::max(0.0, L - chord), hi = std::min(100.0, L + chord);
    return (hi - lo) / 116.0 / (y_of_lightness(hi) - y_of_lightness(lo));
}

// The rows of the Jacobian of CIEDE2000's lightness, chroma and hue terms (each over its
// weight SL, SC, SH) at the white-relative X, Y, Z, given how they change per unit of each
// coordinate. The rotation term RT between chroma and hue is left out: in blue (hue near 275
// degrees) it comes close to -2, so that at the tangent a step that lowers chroma and turns the
// hue together costs almost nothing, while between the two colours of such a step (where
// CIEDE2000 takes its mean hue) it is much weaker; the search spent that and turned blue
// skies teal.
Sym lab_form(double X, double Y, double Z, const double dX[3], const double dY[3], const double dZ[3], double chord)
{
    X = std::clamp(X, 0.0, 1.2);
    Y = std::clamp(Y, 0.0, 1.2);
    Z = std::clamp(Z, 0.0, 1.2);
    auto f = lab_f;
    auto df = lab_df;
    const double fx = f(X), fy = f(Y), fz = f(Z);
    const double dfx = chord ? chord_slope(X, chord) : df(X), dfy = chord ? chord_slope(Y, chord) : df(Y),
                 dfz = chord ? chord_slope(Z, chord) : df(Z);
    const double L = 116.0 * fy - 16.0, A = 500.0 * (fx - fy), B = 200.0 * (fy - fz);

    constexpr double pi = 3.14159265358979323846;
    const double C = std::hypot(A, B), C7 = std::pow(C, 7.0);
    const double G = 0.5 * (1.0 - std::sqrt(C7 / (C7 + 6103515625.0)));   // 25^7
    const double Ap = (1.0 + G) * A, Cp = std::hypot(Ap, B);
    double h = std::atan2(B, Ap) * 180.0 / pi;
    if (h < 0) h += 360.0;
    const double SL = 1.0 + 0.015 * (L - 50) * (L - 50) / std::sqrt(20.0 + (L - 50) * (L - 50));
    const double SC = 1.0 + 0.045 * Cp;
    auto rad = [](double d) { return d * pi / 180.0; };
    const double T = 1 - 0.17 * std::cos(rad(h - 30)) + 0.24 * std::cos(rad(2 * h)) + 0.32 * std::cos(rad(3 * h + 6))
                     - 0.20 * std::cos(rad(4 * h - 63));
    const double SH = 1.0 + 0.015 * Cp * T;

    double jL[3], jC[3], jH[3];
    for (int i = 0; i < 3; ++i) {
        jL[i] = 116.0 * dfy * dY[i] / SL;
        const double ja = (1.0 + G) * 500.0 * (dfx * dX[i] - dfy * dY[i]);
        const double jb = 200.0 * (dfy * dY[i] - dfz * dZ[i]);
        if (Cp > 1e-6) {
            jC[i] = (Ap * ja + B * jb) / Cp / SC;
            jH[i] = (Ap * jb - B * ja) / Cp / SH;
        } else {
            jC[i] = ja / SC;
            jH[i] = jb / SH;
        }
    }
    auto m = [&](int i, int j) {
        return float(jL[i] * jL[j] + jC[i] * jC[j] + jH[i] * jH[j]);
    };
    return {m(0, 0), m(0, 1), m(0, 2), m(1, 1), m(1, 2), m(2, 2)};
}

} // namespace

Sym ciede2000_form(const Opponent &o, float chord)
{
    double dX[3], dY[3], dZ[3];
    for (int i = 0; i < 3; ++i) {
        std::array<double, 3> unit{};
        unit[size_t(i)] = 1.0;
        const Xyz c = xyz_of_opponent(unit);
        dX[i] = c.x / 0.95047;
        dY[i] = c.y;
        dZ[i] = c.z / 1.08883;
    }
    const Xyz c = xyz_of_opponent({o[0], o[1], o[2]});
    return lab_form(c.x / 0.95047, c.y, c.z / 1.08883, dX, dY, dZ, chord);
}

} // namespace kpx::dither_detail
