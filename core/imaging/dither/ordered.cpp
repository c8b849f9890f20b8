// SPDX-License-Identifier: MIT
// Nearest and ordered dithering: every pixel on its own, ordered with an 8 x 8 Bayer threshold.
#include "core/imaging/dither/reduction.h"

namespace kpx {

namespace {

// Each value from 0 to 63 occurs once, so a full tile uses every threshold equally often.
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

} // namespace

int bayer8(int x, int y)
{
    // The mask repeats the tile every 8 pixels and also wraps negative coordinates: -1 & 7 is 7.
    return kBayer8[y & 7][x & 7];
}

namespace dither_detail {

// No error passes between pixels, but with Paired cells an odd row depends on the finished row
// above it, so rows must run from top to bottom.
void run_points(const QImage &src, QImage &dst, bool ordered, int brightness, int contrast,
                CellPairing pairing, const DitherTuning &t)
{
    const Setup &s = setup_for(brightness, contrast, t.pointSpace, t.palette);
    const int w = src.width(), h = src.height();
    const auto &table = nearest_table<6>(t.pointSpace, t.pointDistance, t.palette);
    double pal[16][3];
    for (int n = 0; n < 16; ++n) {
        const auto c = coordinates_of(s.work[n], t.pointSpace, t.pointDistance);
        std::copy(c.begin(), c.end(), pal[n]);
    }
    float offset[64];
    // The half step centres the thresholds on zero: entry 0 gives -0.4921875 and entry 63 gives
    // +0.4921875 times the spread, so a full tile adds no overall brightness.
    for (int i = 0; i < 64; ++i) offset[i] = t.orderedSpread * ((float(i) + 0.5f) / 64.0f - 0.5f);
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        // Read from dst, not src, because the limit depends on the colour chosen for the upper
        // pixel. Even rows get null and may use all colours.
        const QRgb *above = pairing == CellPairing::Paired && (y & 1) ? reinterpret_cast<const QRgb *>(dst.constScanLine(y - 1)) : nullptr;
        for (int x = 0; x < w; ++x) {
            const unsigned allowed = above ? allowed_under(color_number(above[x])) : kAllColors;
            const QRgb c = in[x];
            // These are source levels used as indices. Brightness and contrast are already in
            // s.level and s.exact, so the exact test below applies to the adjusted colour.
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            // A pixel that already is a colour of the palette needs no mixing.
            if (const int n = s.exact_color(r, g, b); n >= 0 && (allowed & (1u << n))) {
                out[x] = s.rgb[n];
                continue;
            }
            // One offset serves all three channels, moving the pixel along the grey direction.
            const float o = ordered ? offset[kBayer8[y & 7][x & 7]] : 0.0f;
            const float v[3] = {s.level[r] + o, s.level[g] + o, s.level[b] + o};
            int n = nearest(table, v);
            // The table knows nothing of pairing. Only when its winner is not allowed are the
            // permitted colours searched directly, using the coordinates in pal.
            if (!(allowed & (1u << n))) {
                const auto p = coordinates_of(v, t.pointSpace, t.pointDistance);
                n = nearest_of(p.data(), pal, allowed);
            }
            out[x] = s.rgb[n];
        }
    }
}

} // namespace dither_detail
} // namespace kpx
