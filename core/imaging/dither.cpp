// SPDX-License-Identifier: MIT
#include "core/imaging/dither.h"
#include "core/imaging/dither/reduction.h"

#include "core/color/consolecolor.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kpx {

using namespace dither_detail;

namespace {

// Turns any picture into one of console colours, and applies contrast and brightness to single
// levels or whole pictures. The input is first flattened to opaque 32-bit pixels, which the row
// loops rely on. reduce_to_console then either handles the pixels as points or diffuses the error
// over a picture widened by mirrored margins. For Best, refine then improves the diffused result,
// and the margins are cut off last.
QImage opaque_rgb32(const QImage &picture)
{
    if (picture.format() == QImage::Format_RGB32) return picture;
    if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
    QImage flat(picture.size(), QImage::Format_RGB32);
    // The black ground must be there before drawing, since the picture is blended over it: half
    // transparent white ends up mid grey.
    flat.fill(Qt::black);
    QPainter p(&flat);
    p.drawImage(0, 0, picture);
    return flat;
}

// Whether every pixel is one of the console colours.
bool console_picture(const QImage &rgb32)
{
    for (int y = 0; y < rgb32.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb32.constScanLine(y));
        for (int x = 0; x < rgb32.width(); ++x)
            if (console_color_of_rgb(line[x]) == kInvalidColor) return false;
    }
    return true;
}

// Index i folded into 0..n-1 by mirroring at both ends (..., 1, 0 | 0, 1, ..., n-1 | n-1, ...).
int mirrored(int i, int n)
{
    const int period = 2 * n;
    // The remainder of a negative number is negative, hence the correction below. With n = 4, i =
    // -1 becomes 7 and folds to 0, and i = 4 folds to 3. Whole periods drop out, so a margin may
    // be wider than the picture.
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - 1 - i;
}

// The picture with `m` mirrored rows and columns round it.
QImage with_mirrored_margin(const QImage &src, int m)
{
    const int w = src.width(), h = src.height();
    QImage out(w + 2 * m, h + 2 * m, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(mirrored(y - m, h)));
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) line[x] = in[mirrored(x - m, w)];
    }
    return out;
}

} // namespace

DitherMethod dither_method_of(int index)
{
    return index >= 0 && index < kDitherMethodCount ? DitherMethod(index) : DitherMethod::Nearest;
}

float adjusted_level(int level, int brightness, int contrast)
{
    const float c = float(std::clamp(contrast, -1000, 1000)) / 1000.0f;
    const float b = float(std::clamp(brightness, -1000, 1000)) / 1000.0f;
    float v = float(std::clamp(level, 0, 255));
    if (c < 0.0f) {
        v = 127.5f + (v - 127.5f) * (1.0f + c);
    } else if (c > 0.0f) {
        // Full contrast is handled apart because 1 - c would be a division by zero.
        if (c >= 1.0f) v = v < 127.5f ? 0.0f : 255.0f;
        else v = 127.5f + (v - 127.5f) / (1.0f - c);
    }
    // Brightness needs a value already in range. Level 200 at contrast 500 gives 272.5; cut to
    // 255, brightness -500 makes it 127.5, while the uncut value would give 136.25.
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
    // The new level depends on the old one alone, so 256 evaluations serve every pixel and
    // channel.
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
    QImage src = opaque_rgb32(picture);
    if (src.isNull()) return src;
    // A console screen is matched as the palette shows it.
    if (tuning.palette != DisplayPaletteId::Windows && console_picture(src)) src = shown_image(src, tuning.palette);
    QImage dst(src.size(), QImage::Format_RGB32);
    // The enum may hold a number outside its range; such a value becomes Nearest here, before any
    // branch tests it.
    method = dither_method_of(int(method));
    // These two leave before any margin is made.
    if (method == DitherMethod::Nearest || method == DitherMethod::Ordered) {
        run_points(src, dst, method == DitherMethod::Ordered, brightness, contrast, pairing, tuning);
        return dst;
    }
    // Diffusion (and Best's start) runs over the mirrored margin as well; an even margin keeps
    // the cells' rows paired as they are.
    const int m = tuning.edges == EdgeStart::Mirrored ? std::max(0, tuning.edgeMargin + 1) & ~1 : 0;
    // The width was rounded up to even: an edgeMargin of 15 or 16 gives 16, and a negative one
    // gives 0, which means no margin.
    const QImage wide = m ? with_mirrored_margin(src, m) : src;
    QImage out(wide.size(), QImage::Format_RGB32);
    if (method == DitherMethod::Best) {
        // The search works in linear light whatever the tuning says: that is where the eye
        // mixes neighbouring pixels.
        DitherTuning start = tuning;
        start.space = WorkingSpace::Linear;
        start.distance = ColorDistance::Rgb;
        run_diffusion(wide, out, dither_method_of(tuning.bestStart), brightness, contrast, pairing, start);
        // Stays null when bestBusyStart is 0, and refine then gets a null pointer instead of a
        // second start.
        QImage busy;
        if (tuning.bestBusyStart > 0) {
            busy = QImage(wide.size(), QImage::Format_RGB32);
            run_diffusion(wide, busy, dither_method_of(tuning.bestBusyStart), brightness, contrast, pairing, start);
        }
        // The search margin is even too and never exceeds m. With the defaults, 4 + 1 rounds down
        // to 4 while m is 16. Without a margin both are 0 and the whole picture is searched.
        const int mb = std::clamp(tuning.bestEdgeMargin + 1, 0, m) & ~1;
        if (mb == m) {
            refine(wide, out, brightness, contrast, pairing, tuning, m, busy.isNull() ? nullptr : &busy);
        } else {
            // Leaves out the outer m - mb pixels on each side, 12 with the defaults. Both margins
            // are even, so the cut starts on an even row and the upper and lower pixels of a cell
            // keep their roles.
            const QRect searched(m - mb, m - mb, src.width() + 2 * mb, src.height() + 2 * mb);
            const QImage part = wide.copy(searched);
            QImage partOut = out.copy(searched);
            const QImage busyPart = busy.isNull() ? QImage() : busy.copy(searched);
            refine(part, partOut, brightness, contrast, pairing, tuning, mb, busyPart.isNull() ? nullptr : &busyPart);
            // The cut-out carries only mb margin pixels, so the picture begins at mb here, not at
            // m.
            return partOut.copy(mb, mb, src.width(), src.height());
        }
    } else {
        run_diffusion(wide, out, method, brightness, contrast, pairing, tuning);
    }
    return m ? out.copy(m, m, src.width(), src.height()) : out;
}

int paired_conflicts(const QImage &reduced)
{
    int n = 0;
    // Steps by whole cells; the last row of an odd height has no partner and is skipped.
    for (int y = 0; y + 1 < reduced.height(); y += 2)
        for (int x = 0; x < reduced.width(); ++x) {
            const int u = console_color_of_rgb(reduced.pixel(x, y)), l = console_color_of_rgb(reduced.pixel(x, y + 1));
            // Adds 1 when the whole condition holds. Two equal bright colours do not count, nor
            // does a cell with a negative colour index.
            n += u >= 0 && l >= 0 && u != l && is_bright(u) && is_bright(l);
        }
    return n;
}

} // namespace kpx
