// SPDX-License-Identifier: MIT
// The eye's model that Best searches on: the S-CIELAB opponent channels and kernels, on the
// canvas's own pixels, and CIEDE2000 made linear around a colour. Internal to core/imaging.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kpx::dither_detail {

// A colour or a difference in the opponent channels (luminance, red-green, blue-yellow).
using Opponent = std::array<float, 3>;
inline Opponent operator-(const Opponent &a, const Opponent &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline float dot(const Opponent &a, const Opponent &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Mat3 {
    float m[3][3] = {};
    Opponent transposed_times(const Opponent &v) const
    {
        return {m[0][0] * v[0] + m[1][0] * v[1] + m[2][0] * v[2], m[0][1] * v[0] + m[1][1] * v[1] + m[2][1] * v[2],
                m[0][2] * v[0] + m[1][2] * v[1] + m[2][2] * v[2]};
    }
};

// A symmetric 3 x 3 matrix.
struct Sym {
    float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    Opponent operator*(const Opponent &v) const
    {
        return {xx * v[0] + xy * v[1] + xz * v[2], xy * v[0] + yy * v[1] + yz * v[2], xz * v[0] + yz * v[1] + zz * v[2]};
    }
    Sym scaled(float k) const { return {k * xx, k * xy, k * xz, k * yy, k * yz, k * zz}; }
    Sym plus(const Sym &o) const { return {xx + o.xx, xy + o.xy, xz + o.xz, yy + o.yy, yz + o.yz, zz + o.zz}; }
    // Entry by entry.
    Sym times(const Sym &k) const { return {xx * k.xx, xy * k.xy, xz * k.xz, yy * k.yy, yz * k.yz, zz * k.zz}; }
    Mat3 times(const Mat3 &k) const
    {
        const float a[3][3] = {{xx, xy, xz}, {xy, yy, yz}, {xz, yz, zz}};
        Mat3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = a[i][j] * k.m[i][j];
        return r;
    }
};

using Planes = std::array<std::vector<float>, 3>;

// One Gaussian of a channel's kernel on canvas pixels, separable: weight * taps(x) taps(y).
struct KernelPart {
    float weight;
    std::vector<float> taps;   // 2 radius + 1
};

// Kernels of the three channels on canvas pixels: each pixel a square of light, the result
// seen over the whole square. A view that judges luminance alone has no parts for the other
// two channels (`channels` is 1).
struct KernelSet {
    float weight = 1.0f;                      // the share of the objective
    size_t form = 0;                          // the CIEDE2000 form that weighs it (see EyeModel)
    size_t channels = 3;
    std::array<std::vector<KernelPart>, 3> parts;
    bool mean = false;                        // the view that holds each neighbourhood's mean colour
    bool reweighed = false;                   // its forms follow its differences between passes
    int reach = 0;                            // the largest radius of any part
    std::array<std::vector<float>, 3> wide;   // each channel's 2-D taps at radius `reach`, row by row
    // weight * sum_d K_i(d) K_j(d): a pixel's change meeting itself, and the same with
    // K_j(d - (0, 1)): the two pixels of a cell meeting.
    Sym self;
    Mat3 below;

    // Each channel blurred; with `normalise` the weights falling outside the picture are made
    // up by the inside ones.
    Planes blur(const Planes &in, int w, int h, bool normalise) const;
};

// The eye at one viewing distance: S-CIELAB's kernels (views[0]), its luminance kernel at a
// far distance (views[1]), which holds the lightness of each small neighbourhood, and one
// Gaussian for all three channels (views[2]), which holds each neighbourhood's mean colour:
// S-CIELAB's narrow kernels make a pixel's own noise count so much that, without it, the
// search trades a neighbourhood's hue and light for less noise (a navy sky turned dark with
// red dots, an orange table lost its yellow). The luminance kernel's wide negative lobe (7
// degrees) is left out: it acts on the difference's mean over a large area, which the start
// (error diffusion) already keeps near zero.
//
// Two forms weigh the views: the narrow views see steps between console colours, which are
// large, so their form takes CIELAB's slope over a chord (form 0); the mean view sees small
// differences of an area's mean colour, so its form takes the slope over a short chord or at
// the point (form 1). In dark areas the cube root is steep: the wide chord would make the
// mean's lightness there look cheap, and the search darkened navy skies.
struct EyeModel {
    std::vector<KernelSet> views;
};

struct EyeSettings {
    float pixelsPerDegree;
    float farPixelsPerDegree;
    float farWeight;
    float meanWeight;
    float meanSpread;   // in canvas pixels
    float secondPixelsPerDegree = 0;   // a second distance judged in all three channels
    float secondWeight = 0;
    bool secondLuminanceOnly = false;
    bool operator==(const EyeSettings &) const = default;
};

// The model for `settings`; the last one is kept.
const EyeModel &eye_model(const EyeSettings &settings);

Opponent opponent_of_linear(float r, float g, float b);

// The form A with CIEDE2000(c, c + d)^2 ~ d^T A d for small opponent differences d.
// With `chord` > 0 the slope of CIELAB's cube root is taken over +-chord L* units rather
// than at the point: the search compares steps between console colours, which are that large,
// and the slope at the point would make a step towards black look cheaper than the same step
// towards white (the curve is concave), darkening the result.
Sym ciede2000_form(const Opponent &c, float chord);

} // namespace kpx::dither_detail
