// SPDX-License-Identifier: MIT
// The per-call tables and the nearest-colour tables of the reduction.
#include "core/imaging/colorspace.h"
#include "core/imaging/dither/reduction.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace kpx::dither_detail {

// Takes linear light whatever the space. The space matters only for the Rgb distance, where Gamma
// encodes the values again so that differences are measured on encoded levels.
std::array<double, 3> distance_coordinates(double r, double g, double b, WorkingSpace space, ColorDistance d)
{
    switch (d) {
    case ColorDistance::Rgb:
        if (space == WorkingSpace::Gamma) return {linear_to_srgb(r), linear_to_srgb(g), linear_to_srgb(b)};
        return {r, g, b};
    case ColorDistance::Oklab:
        return oklab_of_linear(r, g, b);
    case ColorDistance::Cielab: {
        const Lab c = lab_of_linear(r, g, b);
        return {c.L, c.a, c.b};
    }
    }
    return {r, g, b};
}

template <int Bits>
NearestTable<Bits>::NearestTable(WorkingSpace space, ColorDistance d, DisplayPaletteId palette)
    : color(size_t(kGrid) * kGrid * kGrid)
    {
        std::array<std::array<double, 3>, 16> pal;
        for (int n = 0; n < 16; ++n) {
            const QRgb c = display_rgb(n, palette);
            // Palette colours are decoded to linear light first, because the grid points below
            // reach distance_coordinates in linear light too.
            pal[n] = distance_coordinates(srgb_to_linear(qRed(c) / 255.0f), srgb_to_linear(qGreen(c) / 255.0f),
                                          srgb_to_linear(qBlue(c) / 255.0f), space, d);
        }
        std::array<double, kGrid> lin;
        for (int k = 0; k < kGrid; ++k) {
            // Grid step k stands for k / (kGrid - 1), so the first step is exactly 0 and the last
            // exactly 1. The steps are even in the working space, hence the decoding for Gamma.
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
                        // Strictly less, so of two equally near colours the lower number wins.
                        if (dist < bestD) {
                            bestD = dist;
                            best = n;
                        }
                    }
                    // Red takes the high bits, then green, then blue: with kGridBits at 5, the
                    // point (1, 2, 3) lands at 1024 + 64 + 3 = 1091.
                    color[(size_t(r) << (2 * kGridBits)) | (size_t(g) << kGridBits) | size_t(b)] = static_cast<unsigned char>(best);
                }
    }

// The template bodies live in this source file, so a further grid size needs its own instantiation
// here and for nearest_table below.
template struct NearestTable<5>;
template struct NearestTable<6>;

template <int Bits>
const NearestTable<Bits> &nearest_table(WorkingSpace s, ColorDistance d, DisplayPaletteId palette)
{
    // One table per palette, space and distance, each built once, on first use.
    constexpr int kDistances = 3;
    constexpr int kCount = kDisplayPaletteCount * 2 * kDistances;
    static std::array<std::unique_ptr<NearestTable<Bits>>, kCount> tables;
    static std::array<std::once_flag, kCount> built;
    const int p = int(display_palette(palette).id);
    // Distance varies fastest, then space, then palette: p = 1, Linear and a distance of value 2
    // give (1 * 2 + 1) * 3 + 2 = 11.
    const int i = (p * 2 + (s == WorkingSpace::Linear ? 1 : 0)) * kDistances + int(d);
    // Threads asking for the same slot wait for one build, while other slots can be built
    // meanwhile. If the build throws, the flag stays unset and the next call tries again.
    std::call_once(built[size_t(i)], [&] { tables[size_t(i)] = std::make_unique<NearestTable<Bits>>(s, d, palette); });
    return *tables[size_t(i)];
}

float working_value(float level255, WorkingSpace space)
{
    const float u = level255 / 255.0f;
    return space == WorkingSpace::Linear ? srgb_to_linear(u) : u;
}


// Keeps one Setup per thread and rebuilds it when an argument differs. The reference is to that
// single object, so a later call on the same thread with other arguments overwrites what an
// earlier caller still holds.
const Setup &setup_for(int brightness, int contrast, WorkingSpace space, DisplayPaletteId palette)
{
    thread_local Setup s;
    thread_local bool ready = false;
    if (ready && s.brightness == brightness && s.contrast == contrast && s.space == space && s.palette == palette)
        return s;
    for (int v = 0; v < 256; ++v) {
        const float a = adjusted_level(v, brightness, contrast);
        s.level[v] = working_value(a, space);
        // The masks are filled with |= below, so bits from the previous settings must be cleared
        // first.
        for (size_t c = 0; c < 3; ++c) s.exact[c][size_t(v)] = 0;
        for (int n = 0; n < 16; ++n) {
            const QRgb shown = display_rgb(n, palette);
            const int channel[3] = {qRed(shown), qGreen(shown), qBlue(shown)};
            // Bit n means that the adjusted level equals this channel of colour n. The comparison
            // is exact: an adjusted level of 127.5 matches nothing. A pixel is colour n when bit n
            // is set for all three channels.
            for (size_t c = 0; c < 3; ++c)
                if (a == float(channel[c])) s.exact[c][size_t(v)] |= static_cast<std::uint16_t>(1u << n);
        }
    }
    for (int n = 0; n < 16; ++n) {
        const QRgb c = display_rgb(n, palette);
        // Output pixels use console_rgb, while matching uses the display palette's colours in
        // work. The palette thus decides which number wins, not which value is written for it.
        s.rgb[n] = console_rgb(n);
        s.work[n][0] = working_value(float(qRed(c)), space);
        s.work[n][1] = working_value(float(qGreen(c)), space);
        s.work[n][2] = working_value(float(qBlue(c)), space);
    }
    s.brightness = brightness;
    s.contrast = contrast;
    s.space = space;
    s.palette = palette;
    ready = true;
    return s;
}

std::array<double, 3> coordinates_of(const float v[3], WorkingSpace space, ColorDistance d)
{
    auto lin = [space](float c) {
        // Diffused error or an ordered offset can push a value outside 0..1, so it is clamped
        // before it is decoded and measured.
        const double u = std::clamp(c, 0.0f, 1.0f);
        return space == WorkingSpace::Linear ? u : double(srgb_to_linear(float(u)));
    };
    return distance_coordinates(lin(v[0]), lin(v[1]), lin(v[2]), space, d);
}

template const NearestTable<5> &nearest_table<5>(WorkingSpace, ColorDistance, DisplayPaletteId);
template const NearestTable<6> &nearest_table<6>(WorkingSpace, ColorDistance, DisplayPaletteId);

} // namespace kpx::dither_detail
