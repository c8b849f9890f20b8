// SPDX-License-Identifier: MIT
#include "core/imaging/fit.h"
#include "core/imaging/colorspace.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace kpx {

namespace {

// One output pixel's share of the input along one direction: the input pixels it overlaps
// and how much of each.
struct Span {
    // Index of the first input pixel the output pixel touches; weights[k] belongs to input pixel
    // first + k, so a span has no gaps.
    int first = 0;
    std::vector<float> weights;
};

// Output pixel i covers the input from i * step to (i + 1) * step, and each weight is the overlap
// divided by step, so a span's weights add up to 1 but for rounding. From 5 to 2 the step is 2.5:
// pixel 0 gets 0.4, 0.4, 0.2 from inputs 0 to 2, and pixel 1 gets 0.2, 0.4, 0.4 from inputs 2 to
// 4.
std::vector<Span> spans(int from, int to)
{
    std::vector<Span> out(static_cast<std::size_t>(to));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * step, end = (i + 1) * step;
        Span &span = out[std::size_t(i)];
        span.first = int(std::floor(start));
        // ceil(end) - 1 leaves out an input pixel that starts exactly at `end`; the min keeps the
        // last span inside the input if rounding puts its `end` slightly above `from`.
        const int last = std::min(from - 1, int(std::ceil(end)) - 1);
        for (int s = span.first; s <= last; ++s) {
            const double overlap = std::min(end, double(s + 1)) - std::max(start, double(s));
            span.weights.push_back(float(overlap / step));
        }
    }
    return out;
}

} // namespace

// The tables are filled by the constructor and then only read; `across` is scratch space for one
// input row, while `sums` gathers the whole result.
struct AreaAverager::Plan {
    int w = 0, h = 0, tw = 0, th = 0;
    bool alpha = false;
    // Per input pixel along a row: the output columns it lies in and with what weight.
    std::vector<int> firstColumn;
    // An input pixel's output columns are consecutive, so the first column and a list of weights
    // describe them.
    std::vector<std::vector<float>> columnWeights;
    // Per input row: the output rows it lies in and with what weight.
    std::vector<std::vector<std::pair<int, float>>> rowUse;
    // Four floats for each output pixel: red, green, blue, opacity. `across` holds one output row,
    // `sums` all of them, so memory grows with the output's size and not with the number of input
    // rows.
    std::vector<float> across, sums;
};

AreaAverager::AreaAverager(int width, int height, QSize size, bool alpha) : m_plan(new Plan)
{
    Plan &p = *m_plan;
    p.w = width;
    p.h = height;
    p.tw = size.width();
    p.th = size.height();
    p.alpha = alpha;
    // Spans list the inputs of each output, but rows arrive input by input, so the loops below
    // turn them round.
    const std::vector<Span> columns = spans(p.w, p.tw), rows = spans(p.h, p.th);
    // Each input row is averaged across once, then added into the output rows it lies in
    // (one or two when making smaller). Colours are kept premultiplied by opacity.
    p.firstColumn.assign(static_cast<std::size_t>(p.w), 0);
    std::vector<int> columnCount(static_cast<std::size_t>(p.w), 0);
    p.columnWeights.resize(static_cast<std::size_t>(p.w));
    for (int ox = 0; ox < p.tw; ++ox) {
        const Span &span = columns[std::size_t(ox)];
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const std::size_t x = std::size_t(span.first) + k;
            // `ox` only rises, so the first span to reach an input pixel gives its lowest column,
            // and the weights are pushed in column order.
            if (columnCount[x]++ == 0) p.firstColumn[x] = ox;
            p.columnWeights[x].push_back(span.weights[k]);
        }
    }
    p.rowUse.resize(static_cast<std::size_t>(p.h));
    // Shrinking 5 rows to 2, input row 2 ends up with (0, 0.2) and (1, 0.2): it straddles both
    // output rows.
    for (int oy = 0; oy < p.th; ++oy) {
        const Span &span = rows[std::size_t(oy)];
        for (std::size_t k = 0; k < span.weights.size(); ++k)
            p.rowUse[std::size_t(span.first) + k].emplace_back(oy, span.weights[k]);
    }
    p.across.assign(std::size_t(p.tw) * 4, 0.0f);
    p.sums.assign(std::size_t(p.tw) * p.th * 4, 0.0f);
}

AreaAverager::~AreaAverager() { delete m_plan; }

// The range check comes first because `y` indexes rowUse; add_row relies on it too.
bool AreaAverager::wants(int y) const { return y >= 0 && y < m_plan->h && !m_plan->rowUse[std::size_t(y)].empty(); }

void AreaAverager::add_row(int y, const QRgb *in)
{
    if (!wants(y)) return;
    Plan &p = *m_plan;
    const auto &lin = linear_of_srgb8();
    // Cleared for every row, unlike `sums`: leftovers would be added to the output again.
    std::fill(p.across.begin(), p.across.end(), 0.0f);
    const bool alpha = p.alpha;
    for (int x = 0; x < p.w; ++x) {
        const QRgb px = in[x];
        const float a = alpha ? qAlpha(px) * (1.0f / 255.0f) : 1.0f;
        const float r = lin[std::size_t(qRed(px))] * a, g = lin[std::size_t(qGreen(px))] * a,
                    b = lin[std::size_t(qBlue(px))] * a;
        float *o = &p.across[std::size_t(p.firstColumn[std::size_t(x)]) * 4];
        for (float weight : p.columnWeights[std::size_t(x)]) {
            o[0] += r * weight;
            o[1] += g * weight;
            o[2] += b * weight;
            o[3] += a * weight;
            o += 4;
        }
    }
    for (const auto &[oy, weight] : p.rowUse[std::size_t(y)]) {
        float *sum = &p.sums[std::size_t(oy) * p.tw * 4];
        for (std::size_t i = 0; i < p.across.size(); ++i) sum[i] += p.across[i] * weight;
    }
}

QImage AreaAverager::result() const
{
    const Plan &p = *m_plan;
    QImage out(p.tw, p.th, p.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) return out;
    for (int oy = 0; oy < p.th; ++oy) {
        auto *o = reinterpret_cast<QRgb *>(out.scanLine(oy));
        const float *sum = &p.sums[std::size_t(oy) * p.tw * 4];
        for (int ox = 0; ox < p.tw; ++ox, sum += 4) {
            const float a = p.alpha ? sum[3] : 1.0f;
            const int a8 = int(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
            // Opacity that rounds to 0 gives a fully transparent pixel, which also keeps a zero
            // opacity out of the divisions below.
            if (a8 == 0) {
                o[ox] = 0;
                continue;
            }
            // Dividing by opacity undoes the premultiplying. Opaque red and fully clear green,
            // half each, sum to red 0.5 and opacity 0.5: the result is full red at opacity 128,
            // with no green in it.
            o[ox] = qRgba(srgb8_of_linear(sum[0] / a), srgb8_of_linear(sum[1] / a), srgb8_of_linear(sum[2] / a),
                          p.alpha ? a8 : 255);
        }
    }
    return out;
}

QImage scale_area_average(const QImage &picture, QSize size)
{
    // An empty size has a side of zero or less, which spans cannot divide into.
    if (picture.isNull() || size.isEmpty()) return {};
    const bool alpha = picture.hasAlphaChannel();
    // add_row reads 32-bit QRgb pixels, so other layouts are converted first.
    const QImage source = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    AreaAverager averager(source.width(), source.height(), size, alpha);
    for (int y = 0; y < source.height(); ++y)
        if (averager.wants(y)) averager.add_row(y, reinterpret_cast<const QRgb *>(source.constScanLine(y)));
    return averager.result();
}

QImage place_in_area(const QImage &picture, const FitBox &box)
{
    if (picture.isNull() || !box.scaled) return picture;
    QImage area(kFitAreaWidth, kFitAreaHeight, QImage::Format_ARGB32);
    if (area.isNull()) return area;
    // A new QImage's pixels are uninitialised, and the copy below fills only the picture's
    // rectangle.
    area.fill(Qt::transparent);
    // The picture's pixels as they are (an opaque picture's with full opacity), clipped to the area.
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    // With box.x = -2, x0 is 0 and copying starts at source column x0 - box.x = 2.
    const int x0 = std::max(0, box.x), y0 = std::max(0, box.y);
    const int x1 = std::min(kFitAreaWidth, box.x + source.width()), y1 = std::min(kFitAreaHeight, box.y + source.height());
    for (int y = y0; y < y1; ++y)
        if (x1 > x0)
            std::memcpy(area.scanLine(y) + std::size_t(x0) * 4, source.constScanLine(y - box.y) + std::size_t(x0 - box.x) * 4,
                        std::size_t(x1 - x0) * 4);
    return area;
}

// A 200 x 100 picture gets a box of 78 x 39 at (0, 3). A null picture has no size, so its box is
// not scaled and it comes back as it is.
QImage fit_to_area(const QImage &picture)
{
    const FitBox box = fit_box(picture.width(), picture.height());
    if (!box.scaled) return picture;
    return place_in_area(scale_area_average(picture, QSize(box.width, box.height)), box);
}

} // namespace kpx
