// SPDX-License-Identifier: MIT
#include "core/canvas/canvas.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kpx {

Canvas::Canvas()
    : m_background(qRgb(0, 0, 0)), m_image(Width, Height, QImage::Format_RGB32)
{
    rebuild();
}

void Canvas::setBackgroundColor(QRgb color)
{
    m_background = color | 0xFF000000u;
    rebuild();
}

void Canvas::setBasePicture(const QImage &picture)
{
    // Only the part that can show is kept; a huge picture costs no more than the canvas.
    if (picture.isNull())
        m_base = QImage();
    else if (picture.width() > Width || picture.height() > Height)
        m_base = picture.copy(0, 0, std::min(picture.width(), Width), std::min(picture.height(), Height));
    else
        m_base = picture;
    rebuild();
}

void Canvas::makeDrawnImageBase()
{
    m_base = m_image.copy();
}

void Canvas::rebuild()
{
    m_image.fill(m_background);
    if (!m_base.isNull()) {
        QPainter p(&m_image);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(0, 0, m_base);
    }
}

PixelValue Canvas::pixel(int x, int y) const
{
    if (!contains(x, y)) return -1;
    return pixel_value_of(m_image.pixel(x, y));
}

void Canvas::setPenWidth(int width)
{
    m_penWidth = std::clamp(width, 1, 20);
}

// The pen covers the pixels whose centres lie within half the pen width of the stamp's
// centre: the centre of pixel (cx, cy) for odd widths, its top-left corner for even ones.
void Canvas::stamp(int cx, int cy, QRgb color)
{
    const int w = m_penWidth;
    const int lo = -(w / 2);
    const int hi = (w - 1) / 2;
    if (cx + hi < 0 || cy + hi < 0 || cx + lo >= Width || cy + lo >= Height) return;
    const double shift = (w % 2) ? 0.0 : 0.5;
    const double r2 = (w / 2.0) * (w / 2.0);
    for (int dy = lo; dy <= hi; ++dy) {
        const int y = cy + dy;
        if (y < 0 || y >= Height) continue;
        auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        const double fy = dy + shift;
        for (int dx = lo; dx <= hi; ++dx) {
            const int x = cx + dx;
            if (x < 0 || x >= Width) continue;
            const double fx = dx + shift;
            if (fx * fx + fy * fy <= r2) line[x] = color | 0xFF000000u;
        }
    }
}

void Canvas::drawDot(QPoint at, QRgb color)
{
    stamp(at.x(), at.y(), color);
}

namespace {

// Liang-Barsky: cuts the segment to the rectangle [lo, hi] in both axes. False when nothing is left.
bool clipSegment(double &x0, double &y0, double &x1, double &y1, double lo, double hiX, double hiY)
{
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - lo, hiX - x0, y0 - lo, hiY - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = x0 + t0 * dx;
    y0 = y0 + t0 * dy;
    return true;
}

} // namespace

void Canvas::drawLine(QPoint from, QPoint to, QRgb color)
{
    // Bresenham over the whole line, so clipping never bends it; the far ends of a very long
    // line (the pointer dragged far outside the view) are cut first, outside the pen's reach.
    const double margin = m_penWidth + 1;
    double x0 = from.x(), y0 = from.y(), x1 = to.x(), y1 = to.y();
    if (!clipSegment(x0, y0, x1, y1, -margin, Width + margin, Height + margin)) return;
    const long long fx = from.x(), fy = from.y(), tx = to.x(), ty = to.y();
    const long long dx = std::llabs(tx - fx), dy = -std::llabs(ty - fy);
    const long long sx = fx < tx ? 1 : -1, sy = fy < ty ? 1 : -1;
    const long long steps = std::max(dx, -dy);
    // First and last step inside the clipped part, measured along the major axis.
    auto stepOf = [&](double x, double y) {
        return dx >= -dy ? (long long)std::llround(std::abs(x - fx)) : (long long)std::llround(std::abs(y - fy));
    };
    long long first = std::max(0LL, std::min(stepOf(x0, y0), stepOf(x1, y1)) - 1);
    long long last = std::min(steps, std::max(stepOf(x0, y0), stepOf(x1, y1)) + 1);
    // Walk from the start (cheap: integer steps) only over the part that matters.
    long long x = fx, y = fy, err = dx + dy;
    for (long long i = 0; i <= steps; ++i) {
        if (i >= first && i <= last) stamp(int(x), int(y), color);
        if (i > last) break;
        if (i == steps) break;
        const long long e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

void Canvas::drawBox(QPoint a, QPoint b, QRgb color)
{
    const QPoint c(b.x(), a.y()), d(a.x(), b.y());
    drawLine(a, c, color);
    drawLine(c, b, color);
    drawLine(b, d, color);
    drawLine(d, a, color);
}

void Canvas::drawFilledBox(QPoint a, QPoint b, QRgb color)
{
    fillRect(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))), color);
    drawBox(a, b, color);
}

void Canvas::fillRect(const QRect &area, QRgb color)
{
    const QRect inside = area & m_image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        std::fill(line + inside.left(), line + inside.right() + 1, color | 0xFF000000u);
    }
}

void Canvas::drawPicture(QPoint at, const QImage &piece)
{
    if (piece.isNull()) return;
    QPainter p(&m_image);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(at, piece);
}

bool Canvas::floodFill(QPoint at, QRgb color)
{
    if (!contains(at.x(), at.y())) return false;
    color |= 0xFF000000u;
    const QRgb target = m_image.pixel(at);
    if (target == color) return false;
    auto px = [this](int x, int y) -> QRgb & {
        return reinterpret_cast<QRgb *>(m_image.scanLine(y))[x];
    };
    std::vector<QPoint> stack{at};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        int x = p.x();
        const int y = p.y();
        if (px(x, y) != target) continue;
        while (x > 0 && px(x - 1, y) == target) --x;
        bool upOpen = false, downOpen = false;
        for (; x < Width && px(x, y) == target; ++x) {
            px(x, y) = color;
            if (y > 0) {
                const bool t = px(x, y - 1) == target;
                if (t && !upOpen) stack.emplace_back(x, y - 1);
                upOpen = t;
            }
            if (y < Height - 1) {
                const bool t = px(x, y + 1) == target;
                if (t && !downOpen) stack.emplace_back(x, y + 1);
                downOpen = t;
            }
        }
    }
    return true;
}

} // namespace kpx
