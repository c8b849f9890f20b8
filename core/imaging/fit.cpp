// SPDX-License-Identifier: MIT
#include "core/imaging/fit.h"
#include "core/imaging/colorspace.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kpx {

namespace {

// One output pixel's share of the input along one direction: the input pixels it overlaps
// and how much of each.
struct Span {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Span> spans(int from, int to)
{
    std::vector<Span> out(static_cast<std::size_t>(to));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * step, end = (i + 1) * step;
        Span &span = out[std::size_t(i)];
        span.first = int(std::floor(start));
        const int last = std::min(from - 1, int(std::ceil(end)) - 1);
        for (int s = span.first; s <= last; ++s) {
            const double overlap = std::min(end, double(s + 1)) - std::max(start, double(s));
            span.weights.push_back(float(overlap / step));
        }
    }
    return out;
}

} // namespace

QImage scale_area_average(const QImage &picture, QSize size)
{
    if (picture.isNull() || size.isEmpty()) return {};
    const bool alpha = picture.hasAlphaChannel();
    const QImage source = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = source.width(), h = source.height(), tw = size.width(), th = size.height();
    const auto &lin = linear_of_srgb8();
    const std::vector<Span> columns = spans(w, tw), rows = spans(h, th);

    // Each input row is averaged across once, then added into the output rows it lies in
    // (one or two when making smaller). Colours are kept premultiplied by opacity.
    // Per input pixel along a row: the output columns it lies in and with what weight.
    std::vector<int> firstColumn(static_cast<std::size_t>(w)), columnCount(static_cast<std::size_t>(w), 0);
    std::vector<std::vector<float>> columnWeights(static_cast<std::size_t>(w));
    for (int ox = 0; ox < tw; ++ox) {
        const Span &span = columns[std::size_t(ox)];
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const std::size_t x = std::size_t(span.first) + k;
            if (columnCount[x]++ == 0) firstColumn[x] = ox;
            columnWeights[x].push_back(span.weights[k]);
        }
    }
    std::vector<std::vector<std::pair<int, float>>> rowUse(static_cast<std::size_t>(h));
    for (int oy = 0; oy < th; ++oy) {
        const Span &span = rows[std::size_t(oy)];
        for (std::size_t k = 0; k < span.weights.size(); ++k)
            rowUse[std::size_t(span.first) + k].emplace_back(oy, span.weights[k]);
    }
    std::vector<float> across(std::size_t(tw) * 4), sums(std::size_t(tw) * th * 4, 0.0f);
    for (int y = 0; y < h; ++y) {
        if (rowUse[std::size_t(y)].empty()) continue;
        std::fill(across.begin(), across.end(), 0.0f);
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = in[x];
            const float a = alpha ? qAlpha(p) * (1.0f / 255.0f) : 1.0f;
            const float r = lin[std::size_t(qRed(p))] * a, g = lin[std::size_t(qGreen(p))] * a,
                        b = lin[std::size_t(qBlue(p))] * a;
            float *o = &across[std::size_t(firstColumn[std::size_t(x)]) * 4];
            for (float weight : columnWeights[std::size_t(x)]) {
                o[0] += r * weight;
                o[1] += g * weight;
                o[2] += b * weight;
                o[3] += a * weight;
                o += 4;
            }
        }
        for (const auto &[oy, weight] : rowUse[std::size_t(y)]) {
            float *sum = &sums[std::size_t(oy) * tw * 4];
            for (std::size_t i = 0; i < across.size(); ++i) sum[i] += across[i] * weight;
        }
    }

    QImage out(tw, th, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int oy = 0; oy < th; ++oy) {
        auto *o = reinterpret_cast<QRgb *>(out.scanLine(oy));
        const float *sum = &sums[std::size_t(oy) * tw * 4];
        for (int ox = 0; ox < tw; ++ox, sum += 4) {
            const float a = alpha ? sum[3] : 1.0f;
            const int a8 = int(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
            if (a8 == 0) {
                o[ox] = 0;
                continue;
            }
            o[ox] = qRgba(srgb8_of_linear(sum[0] / a), srgb8_of_linear(sum[1] / a), srgb8_of_linear(sum[2] / a),
                          alpha ? a8 : 255);
        }
    }
    return out;
}

QImage place_in_area(const QImage &picture, const FitBox &box)
{
    if (picture.isNull() || !box.scaled) return picture;
    QImage area(kFitAreaWidth, kFitAreaHeight, QImage::Format_ARGB32);
    area.fill(Qt::transparent);
    QPainter painter(&area);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(box.x, box.y, picture);
    return area;
}

QImage fit_to_area(const QImage &picture)
{
    const FitBox box = fit_box(picture.width(), picture.height());
    if (!box.scaled) return picture;
    return place_in_area(scale_area_average(picture, QSize(box.width, box.height)), box);
}

} // namespace kpx
