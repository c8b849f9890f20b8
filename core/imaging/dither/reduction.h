// SPDX-License-Identifier: MIT
// The parts the reduction methods share: the per-call tables, the nearest-colour tables, the
// paired-cell rule, and the runners. Internal to core/imaging.
#pragma once

#include "core/color/consolecolor.h"
#include "core/imaging/dither.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace kpx::dither_detail {

constexpr int kMaxReach = 3;   // the largest |dx| and dy of any diffusion kernel

// A colour in linear RGB (0..1) in the space where distances are measured.
std::array<double, 3> distance_coordinates(double r, double g, double b, WorkingSpace space, ColorDistance d);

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

    NearestTable(WorkingSpace space, ColorDistance d, DisplayPaletteId palette);
};

// The table of a space, distance and display palette, built on first use; Bits is 5 or 6.
template <int Bits>
const NearestTable<Bits> &nearest_table(WorkingSpace s, ColorDistance d, DisplayPaletteId palette);

float working_value(float level255, WorkingSpace space);

// The per-call tables: the working-space value of every adjusted channel level, and the 16
// colours as the display palette shows them, in the working space.
struct Setup {
    std::array<float, 256> level{};
    // Per channel and level: the colours whose shown channel is exactly the adjusted level, so
    // that a pixel that is one of the shown colours is found with three reads.
    std::array<std::array<std::uint16_t, 256>, 3> exact{};
    float work[16][3];
    QRgb rgb[16];   // the console colours the result holds
    int brightness = 0, contrast = 0;
    WorkingSpace space = WorkingSpace::Gamma;
    DisplayPaletteId palette = kDefaultDisplayPalette;

    // The colour a pixel shows exactly, or -1.
    int exact_color(int r, int g, int b) const
    {
        const unsigned m = exact[0][size_t(r)] & exact[1][size_t(g)] & exact[2][size_t(b)];
        return m ? std::countr_zero(m) : -1;
    }
};

// The last setup is kept: while a dialog previews, only the method changes between most calls.
const Setup &setup_for(int brightness, int contrast, WorkingSpace space, DisplayPaletteId palette);

// The table entry nearest to a working-space colour.
template <int Bits>
inline int nearest(const NearestTable<Bits> &t, const float v[3])
{
    constexpr float top = float((1 << Bits) - 1);
    auto step = [](float c) { return unsigned(std::clamp(c, 0.0f, 1.0f) * top + 0.5f); };
    return t.color[(step(v[0]) << (2 * Bits)) | (step(v[1]) << Bits) | step(v[2])];
}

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
std::array<double, 3> coordinates_of(const float v[3], WorkingSpace space, ColorDistance d);

// The upper row's colour numbers, for the lower row of each paired cell.
inline int color_number(QRgb c)
{
    return console_color_of_rgb(c);
}

// The kernel of a diffusion method (empty for the others).
const DiffusionKernel &kernel_of(DitherMethod method);

// Nearest (ordered false) and ordered: every pixel on its own.
void run_points(const QImage &src, QImage &dst, bool ordered, int brightness, int contrast, CellPairing pairing,
                const DitherTuning &t);
// Error diffusion with the kernel of `method`.
void run_diffusion(const QImage &src, QImage &dst, DitherMethod method, int brightness, int contrast,
                   CellPairing pairing, const DitherTuning &t);
// Best: improves the reduction in `dst` of `src` by a local search. The outer `margin` rows and
// columns are a mirrored margin round the picture, searched as context only. With `busyStart`
// (another reduction of `src`), the cells where the source is busy start from that one.
void refine(const QImage &src, QImage &dst, int brightness, int contrast, CellPairing pairing, const DitherTuning &t,
            int margin = 0, const QImage *busyStart = nullptr);

} // namespace kpx::dither_detail
