#include "core/imaging/dither.h"

#include "core/color/consolecolor.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kpx {

namespace {

// The published kernels. dx counts in scan direction, so a right-to-left row mirrors them.
constexpr DiffusionTap kFloydSteinberg[] = {
    {1, 0, 7},
    {-1, 1, 3}, {0, 1, 5}, {1, 1, 1},
};
constexpr DiffusionTap kStucki[] = {
    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
    {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1},
};
constexpr DiffusionTap kBurkes[] = {
    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
};
constexpr DiffusionTap kSierra[] = {
    {1, 0, 5}, {2, 0, 3},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
    {-1, 2, 2}, {0, 2, 3}, {1, 2, 2},
};
constexpr DiffusionTap kStevensonArce[] = {
    {2, 0, 32},
    {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
    {-2, 2, 12}, {0, 2, 26}, {2, 2, 12},
    {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5},
};
constexpr DiffusionTap kJarvisJudiceNinke[] = {
    {1, 0, 7}, {2, 0, 5},
    {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
    {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1},
};

// Indexed by DitherMethod.
constexpr std::array<DiffusionKernel, kDitherMethodCount> kKernels = {{
    {1, {}},
    {16, kFloydSteinberg},
    {42, kStucki},
    {32, kBurkes},
    {32, kSierra},
    {200, kStevensonArce},
    {48, kJarvisJudiceNinke},
    {1, {}},
}};

constexpr int kMaxReach = 3;   // the largest |dx| and dy of any kernel

constexpr std::array<std::array<unsigned char, 8>, 8> kBayer8 = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

float srgb_to_linear(float u)
{
    return u <= 0.04045f ? u / 12.92f : std::pow((u + 0.055f) / 1.055f, 2.4f);
}

double linear_to_srgb(double l)
{
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

// A colour in linear RGB (0..1) in the space where distances are measured.
std::array<double, 3> distance_coordinates(double r, double g, double b, WorkingSpace space, ColorDistance d)
{
    switch (d) {
    case ColorDistance::Rgb:
        if (space == WorkingSpace::Gamma) return {linear_to_srgb(r), linear_to_srgb(g), linear_to_srgb(b)};
        return {r, g, b};
    case ColorDistance::Oklab: {
        const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
        const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
        const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
        return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
                1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
                0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
    }
    case ColorDistance::Cielab: {
        auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
        const double fx = f((0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047);
        const double fy = f(0.2126729 * r + 0.7151522 * g + 0.0721750 * b);
        const double fz = f((0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883);
        return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
    }
    }
    return {r, g, b};
}

// The nearest console colour of every colour on a grid spaced evenly in the working space; a
// colour is looked up at its nearest grid point. Built once per working space and distance,
// then one read per pixel. Error diffusion uses 32 steps per channel: the table (32 KiB) stays
// in the fastest cache, which matters because every pixel waits for the one before it, and
// since the error passed on is measured from the exact colour the coarser grid costs nothing
// measurable. Nearest and ordered use 64 steps: their pixels are independent, and their
// result is the looked-up colour itself.
template <int Bits>
struct NearestTable {
    static constexpr int kGridBits = Bits;
    static constexpr int kGrid = 1 << Bits;
    std::vector<unsigned char> color;   // kGrid^3 console colour numbers

    NearestTable(WorkingSpace space, ColorDistance d) : color(size_t(kGrid) * kGrid * kGrid)
    {
        std::array<std::array<double, 3>, 16> pal;
        for (int n = 0; n < 16; ++n) {
            const QRgb c = console_rgb(n);
            pal[n] = distance_coordinates(srgb_to_linear(qRed(c) / 255.0f), srgb_to_linear(qGreen(c) / 255.0f),
                                          srgb_to_linear(qBlue(c) / 255.0f), space, d);
        }
        std::array<double, kGrid> lin;
        for (int k = 0; k < kGrid; ++k) {
            const float u = float(k) / float(kGrid - 1);
            lin[k] = space == WorkingSpace::Linear ? u : srgb_to_linear(u);
        }
        for (int r = 0; r < kGrid; ++r)
            for (int g = 0; g < kGrid; ++g)
                for (int b = 0; b < kGrid; ++b) {
                    const auto p = distance_coordinates(lin[r], lin[g], lin[b], space, d);
                    int best = 0;
                    double bestD = 1e300;
                    for (int n = 0; n < 16; ++n) {
                        const double x = p[0] - pal[n][0], y = p[1] - pal[n][1], z = p[2] - pal[n][2];
                        const double dist = x * x + y * y + z * z;
                        if (dist < bestD) {
                            bestD = dist;
                            best = n;
                        }
                    }
                    color[(size_t(r) << (2 * kGridBits)) | (size_t(g) << kGridBits) | size_t(b)] = static_cast<unsigned char>(best);
                }
    }
};

template <int Bits, WorkingSpace S, ColorDistance D>
const NearestTable<Bits> &nearest_table_of()
{
    static const NearestTable<Bits> t(S, D);
    return t;
}

template <int Bits>
const NearestTable<Bits> &nearest_table(WorkingSpace s, ColorDistance d)
{
    using W = WorkingSpace;
    using C = ColorDistance;
    if (s == W::Gamma) {
        if (d == C::Rgb) return nearest_table_of<Bits, W::Gamma, C::Rgb>();
        if (d == C::Oklab) return nearest_table_of<Bits, W::Gamma, C::Oklab>();
        return nearest_table_of<Bits, W::Gamma, C::Cielab>();
    }
    if (d == C::Rgb) return nearest_table_of<Bits, W::Linear, C::Rgb>();
    if (d == C::Oklab) return nearest_table_of<Bits, W::Linear, C::Oklab>();
    return nearest_table_of<Bits, W::Linear, C::Cielab>();
}

float working_value(float level255, WorkingSpace space)
{
    const float u = level255 / 255.0f;
    return space == WorkingSpace::Linear ? srgb_to_linear(u) : u;
}

// The per-call tables: the working-space value of every adjusted channel level, and the 16
// colours in the working space.
struct Setup {
    std::array<float, 256> level{};
    std::array<signed char, 256> paletteLevel{};   // 0..3 when the adjusted level is exactly
                                                   // 0x00, 0x80, 0xC0 or 0xFF, else -1
    float work[16][3];
    QRgb rgb[16];
    int brightness = 0, contrast = 0;
    WorkingSpace space = WorkingSpace::Gamma;
};

// The last setup is kept: while a dialog previews, only the method changes between most calls.
const Setup &setup_for(int brightness, int contrast, WorkingSpace space)
{
    thread_local Setup s;
    thread_local bool ready = false;
    if (ready && s.brightness == brightness && s.contrast == contrast && s.space == space) return s;
    for (int v = 0; v < 256; ++v) {
        const float a = adjusted_level(v, brightness, contrast);
        s.level[v] = working_value(a, space);
        s.paletteLevel[v] = a == 0.0f ? 0 : a == 128.0f ? 1 : a == 192.0f ? 2 : a == 255.0f ? 3 : -1;
    }
    for (int n = 0; n < 16; ++n) {
        const QRgb c = console_rgb(n);
        s.rgb[n] = c;
        s.work[n][0] = working_value(float(qRed(c)), space);
        s.work[n][1] = working_value(float(qGreen(c)), space);
        s.work[n][2] = working_value(float(qBlue(c)), space);
    }
    s.brightness = brightness;
    s.contrast = contrast;
    s.space = space;
    ready = true;
    return s;
}

// The table entry nearest to a working-space colour.
template <int Bits>
inline int nearest(const NearestTable<Bits> &t, const float v[3])
{
    constexpr float top = float((1 << Bits) - 1);
    auto step = [](float c) { return unsigned(std::clamp(c, 0.0f, 1.0f) * top + 0.5f); };
    return t.color[(step(v[0]) << (2 * Bits)) | (step(v[1]) << Bits) | step(v[2])];
}

// The console colour number of three channel level codes, or -1 (see Setup::paletteLevel).
constexpr std::array<signed char, 64> kColorOfLevels = [] {
    std::array<signed char, 64> t{};
    for (auto &c : t) c = -1;
    auto code = [](unsigned v) { return v == 0 ? 0 : v == 0x80 ? 1 : v == 0xC0 ? 2 : 3; };
    for (int n = 0; n < 16; ++n) {
        const std::uint32_t p = kConsoleColors[n].pixel;
        t[code(p & 0xFF) * 16 + code((p >> 8) & 0xFF) * 4 + code((p >> 16) & 0xFF)] = static_cast<signed char>(n);
    }
    return t;
}();

// The colours a pixel may take: every colour, or for the lower pixel of a paired cell whose
// upper pixel is bright, the normal colours and that same bright one.
constexpr unsigned kAllColors = 0xFFFF;
inline unsigned allowed_under(int upper)
{
    return is_bright(upper) ? 0x00FFu | (1u << upper) : kAllColors;
}

// The colour of `allowed` nearest to `p` among the points `pal` (coordinates of the distance).
inline int nearest_of(const double p[3], const double pal[16][3], unsigned allowed)
{
    int best = 0;
    double bestD = 1e300;
    for (int n = 0; n < 16; ++n) {
        if (!(allowed & (1u << n))) continue;
        const double x = p[0] - pal[n][0], y = p[1] - pal[n][1], z = p[2] - pal[n][2];
        const double d = x * x + y * y + z * z;
        if (d < bestD) {
            bestD = d;
            best = n;
        }
    }
    return best;
}

// A working-space colour in the coordinates of a distance.
std::array<double, 3> coordinates_of(const float v[3], WorkingSpace space, ColorDistance d)
{
    auto lin = [space](float c) {
        const double u = std::clamp(c, 0.0f, 1.0f);
        return space == WorkingSpace::Linear ? u : double(srgb_to_linear(float(u)));
    };
    return distance_coordinates(lin(v[0]), lin(v[1]), lin(v[2]), space, d);
}

// The upper row's colour numbers, for the lower row of each paired cell.
inline int color_number(QRgb c)
{
    return console_color_of_rgb(c);
}

// Nearest and ordered: every pixel on its own.
void run_points(const QImage &src, QImage &dst, bool ordered, int brightness, int contrast,
                CellPairing pairing, const DitherTuning &t)
{
    const Setup &s = setup_for(brightness, contrast, t.pointSpace);
    const int w = src.width(), h = src.height();
    const auto &table = nearest_table<6>(t.pointSpace, t.pointDistance);
    double pal[16][3];
    for (int n = 0; n < 16; ++n) {
        const auto c = coordinates_of(s.work[n], t.pointSpace, t.pointDistance);
        std::copy(c.begin(), c.end(), pal[n]);
    }
    float offset[64];
    for (int i = 0; i < 64; ++i) offset[i] = t.orderedSpread * ((float(i) + 0.5f) / 64.0f - 0.5f);
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        const QRgb *above = pairing == CellPairing::Paired && (y & 1) ? reinterpret_cast<const QRgb *>(dst.constScanLine(y - 1)) : nullptr;
        for (int x = 0; x < w; ++x) {
            const unsigned allowed = above ? allowed_under(color_number(above[x])) : kAllColors;
            const QRgb c = in[x];
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            // A pixel that already is a console colour needs no mixing.
            const int lr = s.paletteLevel[r], lg = s.paletteLevel[g], lb = s.paletteLevel[b];
            if (lr >= 0 && lg >= 0 && lb >= 0) {
                const int n = kColorOfLevels[lr * 16 + lg * 4 + lb];
                if (n >= 0 && (allowed & (1u << n))) {
                    out[x] = s.rgb[n];
                    continue;
                }
            }
            const float o = ordered ? offset[kBayer8[y & 7][x & 7]] : 0.0f;
            const float v[3] = {s.level[r] + o, s.level[g] + o, s.level[b] + o};
            int n = nearest(table, v);
            if (!(allowed & (1u << n))) {
                const auto p = coordinates_of(v, t.pointSpace, t.pointDistance);
                n = nearest_of(p.data(), pal, allowed);
            }
            out[x] = s.rgb[n];
        }
    }
}

void run_diffusion(const QImage &src, QImage &dst, DitherMethod method, int brightness, int contrast,
                   CellPairing pairing, const DitherTuning &t)
{
    const Setup &s = setup_for(brightness, contrast, t.space);
    const int w = src.width(), h = src.height();

    // The share for the next pixel in the row travels in registers; the other taps go to the
    // error rows.
    const auto &table = nearest_table<5>(t.space, t.distance);
    const DiffusionKernel &k = kKernels[int(method)];
    float next = 0.0f;
    size_t first = 0;
    if (!k.taps.empty() && k.taps[0].dx == 1 && k.taps[0].dy == 0) {
        next = t.errorScale * float(k.taps[0].weight) / float(k.divisor);
        first = 1;
    }
    struct Tap {
        int offset;   // in pixels, from the pixel's own error slot
        float weight;
    };
    std::array<Tap, 16> taps;
    const int tapCount = int(k.taps.size() - first);

    // A pixel's error: red, green, blue and an unused lane, added and scaled as one.
    using Error = float __attribute__((vector_size(16)));
    Error palette[16];
    double pal[16][3];
    for (int n = 0; n < 16; ++n) {
        palette[n] = Error{s.work[n][0], s.work[n][1], s.work[n][2], 0.0f};
        const auto c = coordinates_of(s.work[n], t.space, t.distance);
        std::copy(c.begin(), c.end(), pal[n]);
    }

    // Error rows for this and the next kMaxReach rows, with room for the taps past the edges.
    constexpr int rows = kMaxReach + 1;
    const int stride = w + 2 * kMaxReach;
    std::vector<Error> err(size_t(rows) * size_t(stride), Error{});
    auto rowAt = [&](int y) { return err.data() + size_t(y % rows) * size_t(stride) + kMaxReach; };
    const float lo = t.valueLimit >= 0.0f ? -t.valueLimit : -1e30f;
    const float hi = t.valueLimit >= 0.0f ? 1.0f + t.valueLimit : 1e30f;
    const Error loV = {lo, lo, lo, 0.0f}, hiV = {hi, hi, hi, 0.0f};

    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        const QRgb *above = pairing == CellPairing::Paired && (y & 1) ? reinterpret_cast<const QRgb *>(dst.constScanLine(y - 1)) : nullptr;
        const bool backwards = t.serpentine && (y & 1);
        const int dir = backwards ? -1 : 1;
        Error *cur = rowAt(y);
        for (int j = 0; j < tapCount; ++j) {
            const DiffusionTap &tap = k.taps[first + j];
            taps[j] = {int(rowAt(y + tap.dy) - cur) + tap.dx * dir, t.errorScale * float(tap.weight) / float(k.divisor)};
        }
        Error carry = {};   // the share of the pixel before, in scan order
        for (int i = 0; i < w; ++i) {
            const int x = backwards ? w - 1 - i : i;
            const QRgb c = in[x];
            Error *e = cur + x;
            Error v = Error{s.level[qRed(c)], s.level[qGreen(c)], s.level[qBlue(c)], 0.0f} + *e + carry;
            v = v < loV ? loV : v;
            v = v > hiV ? hiV : v;
            const float f[3] = {v[0], v[1], v[2]};
            int n = nearest(table, f);
            if (above) {
                const unsigned allowed = allowed_under(color_number(above[x]));
                if (!(allowed & (1u << n))) {
                    const auto p = coordinates_of(f, t.space, t.distance);
                    n = nearest_of(p.data(), pal, allowed);
                }
            }
            out[x] = s.rgb[n];
            const Error q = v - palette[n];
            carry = q * next;
            for (int j = 0; j < tapCount; ++j) e[taps[j].offset] += q * taps[j].weight;
        }
        // This row's buffer comes back as the row kMaxReach + 1 further down.
        std::fill(cur - kMaxReach, cur + w + kMaxReach, Error{});
    }
}

// Best: a deterministic local search on the difference the eye sees. Both pictures are blurred
// with a Gaussian of sigma 1 (edges repeated) in linear light, the way neighbouring pixels mix
// at viewing distance. The difference of the blurred pictures at a pixel is weighed by CIEDE2000
// made linear around the blurred source colour there, a 3 x 3 form M with
// dE00(source, result)^2 ~ e^T M e. The sum over the picture is quadratic in the result's
// colours, so the gain of any change is known exactly from a few running sums. Every pass visits
// the cells (two stacked pixels) in scan order, tries every allowed pair of colours for the two
// and keeps the best pair when it lowers the sum; the passes stop when nothing helps. Between
// passes each pixel's weight becomes 1 / its current difference, so that the search lowers the
// mean difference rather than its mean square (iteratively reweighted least squares).
namespace refinement {

struct Vec {
    float x = 0, y = 0, z = 0;
};
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A symmetric 3 x 3 matrix.
struct Sym {
    float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    Vec operator*(Vec v) const
    {
        return {xx * v.x + xy * v.y + xz * v.z, xy * v.x + yy * v.y + yz * v.z, xz * v.x + yz * v.y + zz * v.z};
    }
    void add(const Sym &m, float k)
    {
        xx += k * m.xx; xy += k * m.xy; xz += k * m.xz;
        yy += k * m.yy; yz += k * m.yz; zz += k * m.zz;
    }
};

// M at a linear RGB colour: the rows of the Jacobian of CIEDE2000's lightness, chroma and hue
// terms (each over its weight SL, SC, SH), with the rotation term RT between chroma and hue.
Sym ciede2000_form(double r, double g, double b)
{
    r = std::clamp(r, 0.0, 1.0);
    g = std::clamp(g, 0.0, 1.0);
    b = std::clamp(b, 0.0, 1.0);
    const double dX[3] = {0.4124564 / 0.95047, 0.3575761 / 0.95047, 0.1804375 / 0.95047};
    const double dY[3] = {0.2126729, 0.7151522, 0.0721750};
    const double dZ[3] = {0.0193339 / 1.08883, 0.1191920 / 1.08883, 0.9503041 / 1.08883};
    const double X = dX[0] * r + dX[1] * g + dX[2] * b, Y = dY[0] * r + dY[1] * g + dY[2] * b,
                 Z = dZ[0] * r + dZ[1] * g + dZ[2] * b;
    constexpr double eps = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    auto f = [](double t) { return t > eps ? std::cbrt(t) : (kappa * t + 16.0) / 116.0; };
    auto df = [](double t) { return t > eps ? 1.0 / (3.0 * std::cbrt(t * t)) : kappa / 116.0; };
    const double fx = f(X), fy = f(Y), fz = f(Z), dfx = df(X), dfy = df(Y), dfz = df(Z);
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
    const double Cp7 = std::pow(Cp, 7.0);
    const double RT = -std::sin(rad(60.0 * std::exp(-std::pow((h - 275.0) / 25.0, 2)))) * 2.0 * std::sqrt(Cp7 / (Cp7 + 6103515625.0));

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
        return float(jL[i] * jL[j] + jC[i] * jC[j] + jH[i] * jH[j] + 0.5 * RT * (jC[i] * jH[j] + jH[i] * jC[j]));
    };
    return {m(0, 0), m(0, 1), m(0, 2), m(1, 1), m(1, 2), m(2, 2)};
}

// The weight of source pixel p in blurred pixel q along one axis, for |p - q| <= 3: a Gaussian
// of sigma 1 over 7 taps, the picture's edge pixels repeated outwards.
std::vector<std::array<float, 7>> axis_weights(int n)
{
    double k[7], sum = 0;
    for (int i = -3; i <= 3; ++i) sum += k[i + 3] = std::exp(-0.5 * i * i);
    std::vector<std::array<float, 7>> w(size_t(n), std::array<float, 7>{});
    for (int q = 0; q < n; ++q)
        for (int i = -3; i <= 3; ++i) {
            const int p = std::clamp(q + i, 0, n - 1);
            w[size_t(q)][size_t(p - q + 3)] += float(k[i + 3] / sum);
        }
    return w;
}

} // namespace refinement

void refine(const QImage &src, QImage &dst, int brightness, int contrast, CellPairing pairing, const DitherTuning &t)
{
    using namespace refinement;
    const Setup &s = setup_for(brightness, contrast, WorkingSpace::Linear);
    const int w = src.width(), h = src.height();
    const size_t n = size_t(w) * size_t(h);
    const auto wx = axis_weights(w), wy = axis_weights(h);
    Vec pal[16];
    for (int c = 0; c < 16; ++c) pal[c] = {s.work[c][0], s.work[c][1], s.work[c][2]};

    std::vector<unsigned char> color(n);
    std::vector<Vec> source(n), blurred(n, Vec{});
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        const QRgb *out = reinterpret_cast<const QRgb *>(dst.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            source[size_t(y) * w + x] = {s.level[qRed(in[x])], s.level[qGreen(in[x])], s.level[qBlue(in[x])]};
            color[size_t(y) * w + x] = static_cast<unsigned char>(console_color_of_rgb(out[x]));
        }
    }
    // Visits the blurred pixels q that pixel p = (px, py) reaches, with its weight there.
    auto around = [&](int px, int py, auto &&visit) {
        for (int qy = std::max(0, py - 3); qy <= std::min(h - 1, py + 3); ++qy) {
            const float ky = wy[size_t(qy)][size_t(py - qy + 3)];
            for (int qx = std::max(0, px - 3); qx <= std::min(w - 1, px + 3); ++qx)
                visit(size_t(qy) * w + qx, ky * wx[size_t(qx)][size_t(px - qx + 3)]);
        }
    };
    // e = blur(result) - blur(source)
    std::vector<Vec> e(n, Vec{});
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const size_t p = size_t(py) * w + px;
            const Vec d = pal[color[p]] - source[p];
            around(px, py, [&](size_t q, float k) {
                blurred[q].x += k * source[p].x; blurred[q].y += k * source[p].y; blurred[q].z += k * source[p].z;
                e[q].x += k * d.x; e[q].y += k * d.y; e[q].z += k * d.z;
            });
        }
    std::vector<Sym> form(n), weighted(n), self(n), cross(n);
    for (size_t q = 0; q < n; ++q) form[q] = ciede2000_form(blurred[q].x, blurred[q].y, blurred[q].z);
    std::vector<Vec> fe(n);   // weighted[q] * e[q]

    for (int pass = 0; pass < t.bestSweeps; ++pass) {
        // Weights for this pass, and the sums that do not change within it: for each pixel
        // sum k^2 M, for each cell sum k_upper k_lower M.
        for (size_t q = 0; q < n; ++q) {
            float rho = 1.0f;
            if (t.bestMeanError) rho = 1.0f / std::max(0.5f, std::sqrt(std::max(0.0f, dot(e[q], form[q] * e[q]))));
            weighted[q] = {};
            weighted[q].add(form[q], rho);
            fe[q] = weighted[q] * e[q];
        }
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const size_t p = size_t(py) * w + px;
                self[p] = {};
                around(px, py, [&](size_t q, float k) { self[p].add(weighted[q], k * k); });
                cross[p] = {};
                if ((py & 1) == 0 && py + 1 < h) {
                    // The rows both pixels of the cell reach.
                    for (int qy = std::max(0, py - 2); qy <= std::min(h - 1, py + 3); ++qy) {
                        const float ky = wy[size_t(qy)][size_t(py - qy + 3)] * wy[size_t(qy)][size_t(py + 1 - qy + 3)];
                        for (int qx = std::max(0, px - 3); qx <= std::min(w - 1, px + 3); ++qx) {
                            const float kx = wx[size_t(qx)][size_t(px - qx + 3)];
                            cross[p].add(weighted[size_t(qy) * w + qx], ky * kx * kx);
                        }
                    }
                }
            }

        bool changed = false;
        for (int py = 0; py < h; py += 2)
            for (int px = 0; px < w; ++px) {
                const bool pair = py + 1 < h;
                const size_t u = size_t(py) * w + px, l = u + size_t(w);
                Vec au, al;
                around(px, py, [&](size_t q, float k) { au.x += k * fe[q].x; au.y += k * fe[q].y; au.z += k * fe[q].z; });
                if (pair) around(px, py + 1, [&](size_t q, float k) { al.x += k * fe[q].x; al.y += k * fe[q].y; al.z += k * fe[q].z; });
                Vec du[16], dl[16], cdu[16];
                float gu[16], gl[16];
                for (int c = 0; c < 16; ++c) {
                    du[c] = pal[c] - pal[color[u]];
                    gu[c] = 2 * dot(au, du[c]) + dot(du[c], self[u] * du[c]);
                    cdu[c] = cross[u] * du[c];
                    if (pair) {
                        dl[c] = pal[c] - pal[color[l]];
                        gl[c] = 2 * dot(al, dl[c]) + dot(dl[c], self[l] * dl[c]);
                    }
                }
                float best = -1e-6f;
                int bu = -1, bl = -1;
                for (int cu = 0; cu < 16; ++cu) {
                    if (!pair) {
                        if (gu[cu] < best) { best = gu[cu]; bu = cu; }
                        continue;
                    }
                    const unsigned allowed = pairing == CellPairing::Paired ? allowed_under(cu) : kAllColors;
                    for (int cl = 0; cl < 16; ++cl) {
                        if (!(allowed & (1u << cl))) continue;
                        const float g = gu[cu] + gl[cl] + 2 * dot(cdu[cu], dl[cl]);
                        if (g < best) { best = g; bu = cu; bl = cl; }
                    }
                }
                if (bu < 0) continue;
                auto apply = [&](size_t p, int px2, int py2, int c) {
                    const Vec d = pal[c] - pal[color[p]];
                    if (d.x == 0 && d.y == 0 && d.z == 0) return;
                    color[p] = static_cast<unsigned char>(c);
                    around(px2, py2, [&](size_t q, float k) {
                        e[q].x += k * d.x; e[q].y += k * d.y; e[q].z += k * d.z;
                        const Vec md = weighted[q] * d;
                        fe[q].x += k * md.x; fe[q].y += k * md.y; fe[q].z += k * md.z;
                    });
                };
                apply(u, px, py, bu);
                if (pair) apply(l, px, py + 1, bl);
                changed = true;
            }
        if (!changed) break;
    }
    for (int y = 0; y < h; ++y) {
        QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < w; ++x) out[x] = s.rgb[color[size_t(y) * w + x]];
    }
}

QImage opaque_rgb32(const QImage &picture)
{
    if (picture.format() == QImage::Format_RGB32) return picture;
    if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    QPainter p(&flat);
    p.drawImage(0, 0, picture);
    return flat;
}

} // namespace

DitherMethod dither_method_of(int index)
{
    return index >= 0 && index < kDitherMethodCount ? DitherMethod(index) : DitherMethod::Nearest;
}

DiffusionKernel diffusion_kernel(DitherMethod method)
{
    return kKernels[int(dither_method_of(int(method)))];
}

int bayer8(int x, int y)
{
    return kBayer8[y & 7][x & 7];
}

float adjusted_level(int level, int brightness, int contrast)
{
    const float c = float(std::clamp(contrast, -1000, 1000)) / 1000.0f;
    const float b = float(std::clamp(brightness, -1000, 1000)) / 1000.0f;
    float v = float(std::clamp(level, 0, 255));
    if (c < 0.0f) {
        v = 127.5f + (v - 127.5f) * (1.0f + c);
    } else if (c > 0.0f) {
        if (c >= 1.0f) v = v < 127.5f ? 0.0f : 255.0f;
        else v = 127.5f + (v - 127.5f) / (1.0f - c);
    }
    v = std::clamp(v, 0.0f, 255.0f);
    if (b > 0.0f) v += (255.0f - v) * b;
    else if (b < 0.0f) v *= 1.0f + b;
    return std::clamp(v, 0.0f, 255.0f);
}

QImage adjust_brightness_contrast(const QImage &picture, int brightness, int contrast)
{
    QImage img = opaque_rgb32(picture);
    if (img.isNull()) return img;
    img.detach();
    std::array<int, 256> lut;
    for (int v = 0; v < 256; ++v) lut[v] = int(std::lround(adjusted_level(v, brightness, contrast)));
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb(lut[qRed(line[x])], lut[qGreen(line[x])], lut[qBlue(line[x])]);
    }
    return img;
}

QImage reduce_to_console(const QImage &picture, DitherMethod method, int brightness, int contrast,
                         CellPairing pairing, const DitherTuning &tuning)
{
    const QImage src = opaque_rgb32(picture);
    if (src.isNull()) return src;
    QImage dst(src.size(), QImage::Format_RGB32);
    switch (dither_method_of(int(method))) {
    case DitherMethod::Nearest:
        run_points(src, dst, false, brightness, contrast, pairing, tuning);
        break;
    case DitherMethod::Ordered:
        run_points(src, dst, true, brightness, contrast, pairing, tuning);
        break;
    case DitherMethod::Best: {
        // The search works in linear light whatever the tuning says: that is where the eye
        // mixes neighbouring pixels.
        DitherTuning start = tuning;
        start.space = WorkingSpace::Linear;
        start.distance = ColorDistance::Rgb;
        run_diffusion(src, dst, DitherMethod::FloydSteinberg, brightness, contrast, pairing, start);
        refine(src, dst, brightness, contrast, pairing, tuning);
        break;
    }
    default:
        run_diffusion(src, dst, method, brightness, contrast, pairing, tuning);
        break;
    }
    return dst;
}

int paired_conflicts(const QImage &reduced)
{
    int n = 0;
    for (int y = 0; y + 1 < reduced.height(); y += 2)
        for (int x = 0; x < reduced.width(); ++x) {
            const int u = console_color_of_rgb(reduced.pixel(x, y)), l = console_color_of_rgb(reduced.pixel(x, y + 1));
            n += u >= 0 && l >= 0 && u != l && is_bright(u) && is_bright(l);
        }
    return n;
}

} // namespace kpx
