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
