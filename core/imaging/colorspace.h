// SPDX-License-Identifier: MIT
// Colour spaces: sRGB encoding and linear light, CIE XYZ and CIELAB (D65), OKLab, and the
// CIEDE2000 difference. One place for the formulas the reduction, the scaler and the quality
// measure share.
#pragma once

#include <array>

namespace kpx {

// sRGB transfer function, channel values 0..1.
float srgb_to_linear(float encoded);
double srgb_to_linear(double encoded);
double linear_to_srgb(double linear);

// Every 8-bit level in linear light (0..1).
const std::array<float, 256> &linear_of_srgb8();
// A linear value (clamped to 0..1) encoded and rounded to 0..255.
int srgb8_of_linear(float linear);

struct Xyz {
    double x, y, z;
};
struct Lab {
    double L, a, b;
};

// Linear sRGB (0..1) to XYZ scaled so that the white point D65 has Y = 1, and back.
Xyz xyz_of_linear(double r, double g, double b);
std::array<double, 3> linear_of_xyz(const Xyz &c);
// XYZ (Y of white 1) to CIELAB under D65.
Lab lab_of_xyz(const Xyz &c);
Lab lab_of_linear(double r, double g, double b);
// Linear sRGB to OKLab.
std::array<double, 3> oklab_of_linear(double r, double g, double b);

// CIEDE2000 (Sharma, Wu and Dalal 2005) with kL = kC = kH = 1.
double ciede2000(const Lab &p, const Lab &q);

} // namespace kpx
