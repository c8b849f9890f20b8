// SPDX-License-Identifier: MIT
// Error diffusion with any of the published kernels, serpentine, in a working space.
#include "core/imaging/dither/reduction.h"

namespace kpx::dither_detail {

void run_diffusion(const QImage &src, QImage &dst, DitherMethod method, int brightness, int contrast,
                   CellPairing pairing, const DitherTuning &t)
{
    const Setup &s = setup_for(brightness, contrast, t.space, t.palette);
    const int w = src.width(), h = src.height();

    // The share for the next pixel in the row travels in registers; the other taps go to the
    // error rows.
    const auto &table = nearest_table<5>(t.space, t.distance, t.palette);
    const DiffusionKernel &k = kernel_of(method);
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

} // namespace kpx::dither_detail
