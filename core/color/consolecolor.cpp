// SPDX-License-Identifier: MIT
#include "core/color/consolecolor.h"

namespace kpx {

// Turns pixels into console colour numbers, joins two stacked colours into one character cell, and
// writes cell attributes as PCBoard or ANSI text. The functions keep no state. The text builders
// index the colour table without a check, so colour numbers must be 0 to 15.
int console_color_of(PixelValue pixel)
{
    if (pixel < 0 || pixel > 0xFFFFFF) return kInvalidColor;
    const auto p = static_cast<std::uint32_t>(pixel);
    return detail::kClassifier.classify(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
}

int downgrade_color(int bright, PairVariant variant)
{
    // Plain subtraction would turn dark grey (8) into black, so Paired uses light grey instead.
    // Others drop by 8: 12 becomes 4.
    if (bright == 8 && variant == PairVariant::Paired) return 7;
    return bright - 8;
}

// A lower half block paints the foreground below and the background above; an upper one does the
// reverse. Choosing between them lets a single bright colour be the foreground.
PairedCell pair_cell(int upper, int lower, PairVariant variant)
{
    if (upper == 0 && lower == 0)
        return {{0, variant == PairVariant::Basic ? 7 : 15}, GlyphSpace, false};
    if (upper == lower) return {{0, upper}, GlyphFull, false};
    if (is_bright(lower) && !is_bright(upper)) return {{upper, lower}, GlyphLower, false};
    if (is_bright(upper) && !is_bright(lower)) return {{lower, upper}, GlyphUpper, false};
    if (!is_bright(upper) && !is_bright(lower)) return {{upper, lower}, GlyphLower, false};
    if (variant == PairVariant::Ice) return {{upper, lower}, GlyphLower, false};
    // Both are bright and differ, so the upper one gives way: 12 over 9 becomes background 4,
    // foreground 9.
    return {{downgrade_color(upper, variant), lower}, GlyphLower, true};
}

QByteArray pcboard_code(CellAttribute attribute)
{
    QByteArray code("@X");
    code += kConsoleColors[attribute.background].pcbDigit;
    code += kConsoleColors[attribute.foreground].pcbDigit;
    return code;
}

QByteArray ansi_attribute_sequence(CellAttribute attribute)
{
    QByteArray seq("\x1b[");
    seq += kConsoleColors[attribute.foreground].ansiFg;
    seq += ';';
    // Bright colours have no background code, so the background must be 0 to 7 here.
    seq += kConsoleColors[attribute.background].ansiBg;
    seq += 'm';
    return seq;
}

QByteArray ansi_foreground_sequence(int color)
{
    QByteArray seq("\x1b[");
    seq += kConsoleColors[color].ansiFg;
    seq += 'm';
    return seq;
}

QByteArray ansi_ice_sequence(CellAttribute attribute)
{
    const int fg = attribute.foreground, bg = attribute.background;
    // The leading 0 clears intensity and blink, which would otherwise carry over from an earlier
    // cell.
    QByteArray seq("\x1b[0;");
    if (is_bright(fg)) seq += "1;";
    if (is_bright(bg)) seq += "5;";
    // The normal colour of each: its own code without the intensity ("0;31" -> "31").
    seq += QByteArray(kConsoleColors[fg & 7].ansiFg).mid(2);
    seq += ';';
    seq += kConsoleColors[bg & 7].ansiBg;
    seq += 'm';
    return seq;
}

} // namespace kpx
