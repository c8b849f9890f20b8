// SPDX-License-Identifier: MIT
// The text tool's styles: one line of text stamped several times, in two or three colours, at
// one-pixel offsets around its origin (shadow, 4- and 8-way outline, grey and coloured bevel).
// Pure drawing: the caller hands in the surface and every setting.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QString>
#include <vector>

namespace kpx {

// The message for a style number that has no drawing rule.
inline constexpr char kTextStyleError[] = "textStyle error!";

// The styles with a drawing rule are 0 .. kLastTextStyle.
inline constexpr int kLastTextStyle = 6;

// Fixed colours of the grey styles (all three are console colours).
inline constexpr QRgb kTextWhite = 0xFFFFFFFFu;
inline constexpr QRgb kTextDarkGrey = 0xFF808080u;
inline constexpr QRgb kTextLightGrey = 0xFFC0C0C0u;

// Glyphs are laid out at this resolution, whatever the screen, so a size in points always gives
// the same pixels.
inline constexpr int kTextDpi = 96;

// One drawing of the whole text: a colour and an offset added to the origin.
struct TextPass {
    QPoint offset;
    QRgb color;
    friend bool operator==(const TextPass &, const TextPass &) = default;
};

// The passes of a style in drawing order (the last one is the main text at (0, 0)); empty when
// the style has no rule. With `reverse` the left and right colours change places.
std::vector<TextPass> text_style_passes(int style, QRgb left, QRgb right, bool reverse);

// The text tool's font: the face, whole points, bold and italic; never smoothed.
QFont text_tool_font(const QString &family, int pointSize, bool bold, bool italic);

struct StyledText {
    QString text;        // one line
    QFont font;          // see text_tool_font
    QPoint origin;       // top-left corner of the main text's character cell
    int style = 0;
    QRgb left = 0xFF000000u;   // left mouse-button colour
    QRgb right = 0xFF000000u;  // right mouse-button colour
    bool reverse = false;      // exchange the two button colours
};

// Which pixels of a surface of `size` the glyphs cover with their cell's top-left corner at
// `origin`: a Format_Mono image of that size, bit 1 = glyph. Every pixel is fully in or out.
QImage text_glyph_mask(const QString &text, const QFont &font, QPoint origin, QSize size);

// Draws the passes of `t.style` onto `surface` (32-bit formats); only glyph pixels change and
// each takes exactly its pass colour; whatever falls outside is clipped. Returns an empty text
// on success, or kTextStyleError (drawing nothing) for a style without a rule.
QString draw_styled_text(QImage &surface, const StyledText &t);

} // namespace kpx
