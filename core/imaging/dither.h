// SPDX-License-Identifier: MIT
// Colour reduction to the 16 console colours: contrast and brightness, then one of eight
// dithering methods. Pure functions on QImage; no widgets, no files.
#pragma once

#include "core/color/displaypalette.h"

#include <QImage>
#include <span>

namespace kpx {

// The order is the resample dialog's option order (DitherType 0..8).
enum class DitherMethod : int {
    Nearest = 0,          // no dithering: every pixel becomes the nearest console colour
    FloydSteinberg = 1,
    Stucki = 2,
    Burkes = 3,
    Sierra = 4,           // three-row Sierra
    StevensonArce = 5,
    JarvisJudiceNinke = 6,
    Ordered = 7,          // 8 x 8 Bayer threshold matrix
    Best = 8,             // Floyd-Steinberg, then a local search that lowers the difference the
                          // eye sees at a viewing distance (S-CIELAB's model, see scielab.h)
};
inline constexpr int kDitherMethodCount = 9;

// Each method as the resample dialog's list shows it and as kpx-convert --dither names it,
// in DitherMethod order.
struct DitherMethodInfo {
    DitherMethod method;
    const char *caption;   // the dialog's list
    const char *cliName;   // kpx-convert --dither
};
inline constexpr DitherMethodInfo kDitherMethods[kDitherMethodCount] = {
    {DitherMethod::Nearest, "Nearest Solid Color", "none"},
    {DitherMethod::FloydSteinberg, "Floyd Stien", "floyd"},
    {DitherMethod::Stucki, "Stuki", "stucki"},
    {DitherMethod::Burkes, "Burkes", "burkes"},
    {DitherMethod::Sierra, "Sierra", "sierra"},
    {DitherMethod::StevensonArce, "Stevenson Arce", "stevenson"},
    {DitherMethod::JarvisJudiceNinke, "Jarvis", "jarvis"},
    {DitherMethod::Ordered, "Ordered", "ordered"},
    {DitherMethod::Best, "Best (slow)", "best"},
};

// Whether the reduction keeps to what a paired cell of the 23-line exports can show: two
// stacked pixels share one cell, and a cell cannot hold two different bright colours (the
// export would show the upper one in its normal form). With Paired, the lower pixel of every
// cell (rows 1, 3, 5, ... of the picture) is chosen only among the colours the cell can show
// together with the upper one, and diffusion passes the remaining error on.
enum class CellPairing { Free, Paired };

// The method for a DitherType index; out-of-range indices fall back to Nearest.
DitherMethod dither_method_of(int index);

// One error-diffusion tap: the share `weight / divisor` of a pixel's error goes to the pixel
// `dx` columns ahead (in scan direction) and `dy` rows below.
struct DiffusionTap {
    int dx, dy, weight;
};
struct DiffusionKernel {
    int divisor;
    std::span<const DiffusionTap> taps;
};
// The kernel of an error-diffusion method; an empty kernel (no taps) for Nearest, Ordered and
// Best (which starts from error diffusion).
DiffusionKernel diffusion_kernel(DitherMethod method);

// The 8 x 8 Bayer index matrix (values 0..63) of ordered dithering.
int bayer8(int x, int y);

// How the reduction measures and spreads colour. The defaults are the settings chosen by the
// quality benchmark (bench/quality); the other values exist so that it can compare them.
enum class WorkingSpace { Gamma, Linear };     // the space the error is spread in
enum class ColorDistance { Rgb, Oklab, Cielab }; // the space "nearest" is measured in
// How error diffusion starts at the picture's edges: with no error at all (the first row and
// column get too few dots, the last ones thin out), or as if the picture went on past its
// edges: it is diffused with a margin of its own rows and columns mirrored round it, which is
// then dropped.
enum class EdgeStart { Empty, Mirrored };
struct DitherTuning {
    // The colours the result will be shown in: every method matches the picture as it will
    // look there. The result still holds the console colours themselves.
    DisplayPaletteId palette = kDefaultDisplayPalette;
    // Error diffusion: the error is spread in `space` and the nearest colour measured by
    // `distance` there, so that the error passed on is the one the choice saw.
    WorkingSpace space = WorkingSpace::Linear;
    ColorDistance distance = ColorDistance::Rgb;
    // Nearest and ordered pass nothing on: each pixel takes the colour that looks closest
    // (CIELAB), the threshold of ordered dithering added to the encoded values.
    WorkingSpace pointSpace = WorkingSpace::Gamma;
    ColorDistance pointDistance = ColorDistance::Cielab;
    bool serpentine = true;       // alternate the scan direction row by row
    EdgeStart edges = EdgeStart::Mirrored;
    int edgeMargin = 16;          // the mirrored margin's width (made even), in pixels: some
                                  // kernels take a dozen rows to reach their even texture
    int bestEdgeMargin = 4;       // Best: how much of it the search sees (made even, at most
                                  // edgeMargin): without any, the search thins the first
                                  // rows; its time grows with the area it searches
    float errorScale = 1.0f;      // share of the error that is passed on
    float valueLimit = 0.1f;      // a pixel plus its received error is kept within
                                  // [-limit, 1 + limit] per channel; < 0: no limit
    float orderedSpread = 0.35f;  // ordered dithering: threshold amplitude, in pointSpace units
    int bestStart = int(DitherMethod::FloydSteinberg);   // Best: the diffusion it starts from
    int bestBusyStart = 0;        // and, where the source is busy, this one (0: the same)
    int bestSweeps = 5;           // Best: the most passes of the local search
    float bestPixelsPerDegree = 9.0f;   // Best: the viewing distance it judges at, in canvas
                                        // pixels per degree of visual angle
    float bestSecondPixelsPerDegree = 0.0f;   // Best: a second distance it judges in all
    float bestSecondWeight = 0.0f;            // three channels, with this weight (0: none)
    int bestSecondLuminanceOnly = 0;          // (1: in luminance alone)
    float bestFarPixelsPerDegree = 20.0f;   // Best: a second, far distance whose luminance
    float bestFarWeight = 0.7f;             // channel it also judges, with this weight
    float bestMeanWeight = 1.0f;  // Best: the weight of each neighbourhood's mean colour, seen
    float bestMeanSpread = 3.5f;  // through a Gaussian of this spread (canvas pixels)
    float bestMeanChord = 20.0f;  // and weighed by CIELAB's slope over this many L* (0: at the point)
    float bestLinearAbove = 24.0f;    // Best: blurred differences above this (CIEDE2000) count in
                                      // proportion, not squared, as in the eye's mean (0: all squared)
    float bestOthersLinearAbove = 0.0f;   // the same for the far and the mean view (0: all squared)
    float bestChord = 40.0f;      // Best: CIELAB's slope is taken over +-this many L* units
    float bestFormMidpoint = 0.5f;    // Best: CIEDE2000's weights are taken at the blurred source
                                      // plus this share of the difference there (0.5: at the mean
                                      // of the two colours, as CIEDE2000 takes them; 0: at the source)
    float bestForeignLightness = 30.0f;   // Best: in regions up to this L* whose chroma is above
    float bestForeignChroma = 8.0f;       // this, no colours of an opposite hue (more than 90
                                          // degrees away) beyond the start's (lightness 0: no limit)
    int bestLocalRadius = 2;      // Best: a pixel takes only colours the start has this near it (-1: any)
    int bestBusyAnyColour = 1;    // and, with 1, where the source is not smooth (below), also the
                                  // greys and the colours near the source's hue
    float bestSmoothDifference = 10.0f;   // Best: where the source is smooth (no two of its
                                          // pixels within 2 of each other more than this apart,
                                          // CIELAB), no 2 x 2 block of one colour that the start
    int bestClumpRadius = 3;              // has no block of this near (0 difference: no limit)
};

// Contrast, then brightness, on one 8-bit channel level; both -1000..1000 (clamped), 0 changes
// nothing. With c = contrast / 1000 and b = brightness / 1000, for a level v in 0..255:
//   contrast:   v' = 127.5 + (v - 127.5) * k,  k = 1 + c for c <= 0 (at -1000 all mid grey),
//                                              k = 1 / (1 - c) for c > 0 (at +1000 a threshold
//                                              at 127.5: every level becomes 0 or 255)
//   brightness: v'' = v' + (255 - v') * b for b >= 0 (at +1000 all white),
//               v'' = v' * (1 + b)        for b < 0  (at -1000 all black),
// clamped to 0..255. The result is not rounded.
float adjusted_level(int level, int brightness, int contrast);

// The picture with contrast and brightness applied to every channel (rounded to 8 bits),
// as opaque Format_RGB32.
QImage adjust_brightness_contrast(const QImage &picture, int brightness, int contrast);

// The picture reduced to the 16 console colours: contrast, then brightness, then `method`.
// The result is Format_RGB32, the same size, every pixel exactly one of the console colours.
// Transparent parts count as black. A picture that holds only console colours is a console
// screen already: its pixels are taken as the display palette shows them, so it comes back
// unchanged with brightness and contrast 0, whatever the method and palette (with Paired, as
// long as no cell holds two different bright colours).
QImage reduce_to_console(const QImage &picture, DitherMethod method, int brightness = 0,
                         int contrast = 0, CellPairing pairing = CellPairing::Free,
                         const DitherTuning &tuning = {});

// The number of cells (rows 2k and 2k + 1, any column) whose two pixels are different bright
// console colours: the cells a paired export shows downgraded.
int paired_conflicts(const QImage &reduced);

} // namespace kpx
