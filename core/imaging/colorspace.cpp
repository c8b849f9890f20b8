// SPDX-License-Identifier: MIT
#include "core/imaging/colorspace.h"

#include <algorithm>
#include <cmath>

namespace kpx {

namespace {

// Converts colours between encoded sRGB, linear light, XYZ, CIELAB and OKLab, and measures the
// difference of two CIELAB colours. Linear light is the hub: encoded values are decoded first,
// then go through xyz_of_linear and lab_of_xyz to ciede2000, or straight to OKLab. Apart from one
// table built on first use there is no state, so calls may come in any order.
constexpr double kWhiteX = 0.95047, kWhiteZ = 1.08883;
constexpr double kPi = 3.14159265358979323846;

double lab_f(double t)
{
    // The straight piece replaces the cube root near zero, where its slope grows without bound.
    // Both meet at 6/29, and t = 0 gives 16/116, so that black gets L = 116 * 16/116 - 16 = 0.
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
}

} // namespace

float srgb_to_linear(float u)
{
    return u <= 0.04045f ? u / 12.92f : std::pow((u + 0.055f) / 1.055f, 2.4f);
}

double srgb_to_linear(double u)
{
    return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double l)
{
    // Negative input takes the straight branch, so pow never sees a negative base.
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

const std::array<float, 256> &linear_of_srgb8()
{
    // Filled once, on the first call; later calls return the same array.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[std::size_t(i)] = float(srgb_to_linear(i / 255.0));
        return t;
    }();
    return table;
}

int srgb8_of_linear(float linear)
{
    // Clamping first keeps the result within 0..255. For example 0.5 encodes to about 0.7354,
    // times 255 is 187.5 and a little more, hence 188.
    return int(std::lround(linear_to_srgb(std::clamp(double(linear), 0.0, 1.0)) * 255.0));
}

Xyz xyz_of_linear(double r, double g, double b)
{
    return {0.4124564 * r + 0.3575761 * g + 0.1804375 * b, 0.2126729 * r + 0.7151522 * g + 0.0721750 * b,
            0.0193339 * r + 0.1191920 * g + 0.9503041 * b};
}

std::array<double, 3> linear_of_xyz(const Xyz &c)
{
    // The inverse of the matrix in xyz_of_linear. Nothing is clamped: an XYZ colour outside sRGB
    // gives channels below 0 or above 1.
    return {3.2404542 * c.x - 1.5371385 * c.y - 0.4985314 * c.z, -0.9692660 * c.x + 1.8760108 * c.y + 0.0415560 * c.z,
            0.0556434 * c.x - 0.2040259 * c.y + 1.0572252 * c.z};
}

Lab lab_of_xyz(const Xyz &c)
{
    // Dividing by the white point makes all three values 1 for white, hence L = 100 and a = b = 0.
    // Y needs no division since its white is 1.
    const double fx = lab_f(c.x / kWhiteX), fy = lab_f(c.y), fz = lab_f(c.z / kWhiteZ);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Lab lab_of_linear(double r, double g, double b)
{
    return lab_of_xyz(xyz_of_linear(r, g, b));
}

std::array<double, 3> oklab_of_linear(double r, double g, double b)
{
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double ciede2000(const Lab &p, const Lab &q)
{
    auto deg = [](double r) { return r * 180.0 / kPi; };
    auto rad = [](double d) { return d * kPi / 180.0; };
    const double Cm = (std::hypot(p.a, p.b) + std::hypot(q.a, q.b)) / 2;
    const double Cm7 = std::pow(Cm, 7);
    // Stretches the a axis for greyish colours: by 1.5 at zero chroma, by about 1.15 at a mean
    // chroma of 25, and by almost nothing for vivid colours.
    const double G = 0.5 * (1 - std::sqrt(Cm7 / (Cm7 + std::pow(25.0, 7))));
    const double a1 = (1 + G) * p.a, a2 = (1 + G) * q.a;
    const double C1p = std::hypot(a1, p.b), C2p = std::hypot(a2, q.b);
    auto hue = [&](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = deg(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dL = q.L - p.L, dC = C2p - C1p;
    double dh = 0;
    // A grey has no hue, so the difference stays 0 if either chroma is 0. Otherwise the shorter
    // way round the circle counts: from 350 to 10 degrees is -340, which becomes 20.
    if (C1p * C2p != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        else if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(C1p * C2p) * std::sin(rad(dh / 2));
    const double Lm = (p.L + q.L) / 2, Cmp = (C1p + C2p) / 2;
    // The mean must lie on the shorter arc as well: 350 and 10 give (360 - 360) / 2 = 0, not 180.
    // With a grey the sum is kept, which is the other colour's hue because hue() gives 0 for the
    // grey.
    double hm = h1 + h2;
    if (C1p * C2p != 0) {
        if (std::abs(h1 - h2) <= 180) hm /= 2;
        else hm = h1 + h2 < 360 ? (hm + 360) / 2 : (hm - 360) / 2;
    }
    const double T = 1 - 0.17 * std::cos(rad(hm - 30)) + 0.24 * std::cos(rad(2 * hm)) + 0.32 * std::cos(rad(3 * hm + 6))
                     - 0.20 * std::cos(rad(4 * hm - 63));
    const double dTheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
    const double Cmp7 = std::pow(Cmp, 7);
    const double RC = 2 * std::sqrt(Cmp7 / (Cmp7 + std::pow(25.0, 7)));
    const double SL = 1 + 0.015 * (Lm - 50) * (Lm - 50) / std::sqrt(20 + (Lm - 50) * (Lm - 50));
    const double SC = 1 + 0.045 * Cmp, SH = 1 + 0.015 * Cmp * T;
    // Couples the chroma and hue differences around hue 275, where dTheta peaks at 30; far from
    // there it fades to nothing.
    const double RT = -std::sin(rad(2 * dTheta)) * RC;
    const double l = dL / SL, c = dC / SC, h = dH / SH;
    return std::sqrt(l * l + c * c + h * h + RT * c * h);
}

} // namespace kpx
