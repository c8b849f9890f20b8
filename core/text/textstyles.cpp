// SPDX-License-Identifier: MIT
#include "core/text/textstyles.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <utility>

namespace kpx {

// Turns a style number into an ordered list of offset-and-colour passes, rasterises the text once
// into a one-bit mask, then stamps that mask onto the surface once per pass. Later passes
// overwrite earlier ones, so the main text at (0, 0) has to come last to stay on top of its shadow
// or outline. An unknown style yields no passes, which the drawing function reports as an error
// before it touches the surface.
std::vector<TextPass> text_style_passes(int style, QRgb left, QRgb right, bool reverse)
{
    QRgb L = left | 0xFF000000u, R = right | 0xFF000000u;
    if (reverse) std::swap(L, R);
    switch (style) {
    case 0:
        return {{{0, 0}, L}};
    case 1:
        return {{{1, 1}, R}, {{0, 0}, L}};
    case 2:
        return {{{1, 0}, R}, {{-1, 0}, R}, {{0, 1}, R}, {{0, -1}, R}, {{0, 0}, L}};
    case 3:
        return {{{1, 1}, R}, {{-1, 1}, R}, {{1, -1}, R}, {{-1, -1}, R},
                {{-1, 0}, R}, {{1, 0}, R}, {{0, -1}, R}, {{0, 1}, R}, {{0, 0}, L}};
    // This bevel uses fixed greys only, so neither the button colours nor `reverse` affect it.
    case 4:
        return {{{0, -1}, kTextWhite}, {{-1, 0}, kTextWhite},
                {{0, 1}, kTextDarkGrey}, {{1, 0}, kTextDarkGrey}, {{0, 0}, kTextLightGrey}};
    case 5:
        return {{{0, -1}, kTextWhite}, {{-1, 0}, kTextWhite}, {{0, 1}, R}, {{1, 0}, R}, {{0, 0}, L}};
    case 6:
        return {{{-1, 1}, R}, {{0, 0}, L}};
    default:
        return {};
    }
}

QFont text_tool_font(const QString &family, int pointSize, bool bold, bool italic)
{
    QFont font(family);
    // Qt rejects point sizes of zero or less, so those become 1.
    font.setPointSize(pointSize > 0 ? pointSize : 1);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    return font;
}

namespace {

// 96 / 0.0254 is about 3779.5, which rounds to 3780 dots per metre.
constexpr int kDotsPerMeter = int(kTextDpi / 0.0254 + 0.5);

// Format_Mono keeps the leftmost pixel in the highest bit: x = 10 reads byte 1, shifted right by
// 5. There is no bounds check, so callers must stay inside the mask.
bool maskBit(const QImage &mask, int x, int y)
{
    const uchar *line = mask.constScanLine(y);
    return (line[x >> 3] >> (7 - (x & 7))) & 1;
}

} // namespace

QImage text_glyph_mask(const QString &text, const QFont &font, QPoint origin, QSize size)
{
    QImage mask(size, QImage::Format_Mono);
    if (mask.isNull()) return mask;
    mask.setColor(0, qRgb(255, 255, 255));
    mask.setColor(1, qRgb(0, 0, 0));
    mask.fill(0);
    if (text.isEmpty()) return mask;

    // The glyphs are drawn in opaque black on a transparent layer; any pixel that the renderer
    // still shades part-way is decided by a threshold, so no blended colour can come out.
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    // The resolution must be set before the metrics are made, since both they and the painter take
    // it from the layer.
    layer.setDotsPerMeterX(kDotsPerMeter);
    layer.setDotsPerMeterY(kDotsPerMeter);
    const QFontMetrics fm(font, &layer);

    // Skip text that cannot reach the surface, which also keeps the coordinates handed to the
    // renderer small when the origin has been nudged far away.
    const long long margin = fm.height() + fm.maxWidth();
    // Widened to 64 bits so that adding the margin to an extreme origin cannot overflow.
    const long long x = origin.x(), y = origin.y();
    if (x >= size.width() + margin || y >= size.height() + margin) return mask;
    if (y + fm.height() + margin <= 0) return mask;
    if (x + fm.horizontalAdvance(text) + margin <= 0) return mask;

    // A new QImage holds uninitialised pixels, and the alpha test below needs a zero background.
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setFont(font);
        p.setPen(QColor(0, 0, 0));
        // drawText places the baseline, so the ascent is added to make `origin` the top of the
        // cell.
        p.drawText(QPoint(origin.x(), origin.y() + fm.ascent()), text);
    }
    for (int row = 0; row < size.height(); ++row) {
        const auto *src = reinterpret_cast<const QRgb *>(layer.constScanLine(row));
        uchar *dst = mask.scanLine(row);
        for (int col = 0; col < size.width(); ++col)
            if (qAlpha(src[col]) >= 128) dst[col >> 3] |= uchar(0x80u >> (col & 7));
    }
    return mask;
}

QString draw_styled_text(QImage &surface, const StyledText &t)
{
    const std::vector<TextPass> passes = text_style_passes(t.style, t.left, t.right, t.reverse);
    if (passes.empty()) return QString::fromLatin1(kTextStyleError);
    // Tested after the style, so an unknown style is an error even with empty text.
    if (t.text.isEmpty() || surface.isNull()) return QString();

    // One rasterisation covers every pass: the mask reaches one pixel beyond each edge, the
    // furthest any pass is moved.
    const int w = surface.width(), h = surface.height();
    const QImage mask = text_glyph_mask(t.text, t.font, t.origin + QPoint(1, 1), QSize(w + 2, h + 2));
    const bool direct = surface.depth() == 32;
    for (const TextPass &pass : passes) {
        const QRgb color = pass.color | 0xFF000000u;
        for (int y = 0; y < h; ++y) {
            // Mask coordinates are surface coordinates plus one. An offset of 1 at y = 0 reads
            // mask row 0, and -1 at y = h - 1 reads row h + 1, the last one.
            const int my = y - pass.offset.y() + 1;
            auto *line = direct ? reinterpret_cast<QRgb *>(surface.scanLine(y)) : nullptr;
            for (int x = 0; x < w; ++x) {
                if (!maskBit(mask, x - pass.offset.x() + 1, my)) continue;
                if (direct) line[x] = color;
                else surface.setPixel(x, y, color);
            }
        }
    }
    return QString();
}

} // namespace kpx
