// SPDX-License-Identifier: MIT
// The 16 colours of the PC text console and how each export format names them.
// Pure data and pure functions: no window, no file, no state.
#pragma once

#include <QByteArray>
#include <QRgb>
#include <array>
#include <cstdint>

namespace kpx {

// A canvas pixel as the exports see it: 0x00BBGGRR, red in the low byte.
using PixelValue = std::int64_t;   // -1 stands for "outside the canvas"

struct ConsoleColor {
    std::uint32_t pixel;      // 0x00BBGGRR
    char pcbDigit;            // '0'..'9', 'A'..'F'
    const char *ansiFg;       // "0;30" .. "1;37"
    const char *ansiBg;       // "40" .. "47", nullptr for bright colours
};

inline constexpr int kInvalidColor = -1;

// Console order: 0-7 normal, 8-15 bright (n + 8 is the bright form of n).
inline constexpr std::array<ConsoleColor, 16> kConsoleColors = {{
    {0x000000, '0', "0;30", "40"},   // black
    {0x800000, '1', "0;34", "44"},   // blue
    {0x008000, '2', "0;32", "42"},   // green
    {0x808000, '3', "0;36", "46"},   // cyan
    {0x000080, '4', "0;31", "41"},   // red
    {0x800080, '5', "0;35", "45"},   // magenta
    {0x008080, '6', "0;33", "43"},   // brown
    {0xC0C0C0, '7', "0;37", "47"},   // light grey
    {0x808080, '8', "1;30", nullptr}, // dark grey
    {0xFF0000, '9', "1;34", nullptr}, // light blue
    {0x00FF00, 'A', "1;32", nullptr}, // light green
    {0xFFFF00, 'B', "1;36", nullptr}, // light cyan
    {0x0000FF, 'C', "1;31", nullptr}, // light red
    {0xFF00FF, 'D', "1;35", nullptr}, // light magenta
    {0x00FFFF, 'E', "1;33", nullptr}, // yellow
    {0xFFFFFF, 'F', "1;37", nullptr}, // white
}};

constexpr bool is_bright(int color) { return color >= 8; }

// Conversions between Qt's 0xAARRGGBB and the exports' 0x00BBGGRR.
constexpr std::uint32_t pixel_value_of(QRgb rgb)
{
    return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}
constexpr QRgb rgb_of(std::uint32_t pixel)
{
    return 0xFF000000u | ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}
inline QRgb console_rgb(int color) { return rgb_of(kConsoleColors[color].pixel); }

namespace detail {
// Every console colour is built from the channel levels 0x00, 0x80, 0xC0 and 0xFF, so a pixel
// is classified by turning each channel into a 2-bit level code and looking the 6-bit key up.
struct Classifier {
    std::array<signed char, 256> level{};
    std::array<signed char, 64> color{};

    constexpr Classifier()
    {
        for (auto &l : level) l = -1;
        level[0x00] = 0;
        level[0x80] = 1;
        level[0xC0] = 2;
        level[0xFF] = 3;
        for (auto &c : color) c = kInvalidColor;
        for (int n = 0; n < 16; ++n) {
            const std::uint32_t p = kConsoleColors[n].pixel;
            color[level[p & 0xFF] * 16 + level[(p >> 8) & 0xFF] * 4 + level[(p >> 16) & 0xFF]] =
                static_cast<signed char>(n);
        }
    }
    constexpr int classify(unsigned r, unsigned g, unsigned b) const
    {
        const int lr = level[r], lg = level[g], lb = level[b];
        if ((lr | lg | lb) < 0) return kInvalidColor;
        return color[lr * 16 + lg * 4 + lb];
    }
};
inline constexpr Classifier kClassifier;
} // namespace detail

// The console colour number whose pixel value equals `pixel` exactly, or kInvalidColor.
int console_color_of(PixelValue pixel);
// The same for an opaque Qt colour (the alpha byte is ignored).
inline int console_color_of_rgb(QRgb rgb)
{
    return detail::kClassifier.classify(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// Paired: the ANSI and PCBoard cells, whose backgrounds are the 8 normal colours; Basic: the
// BASIC subroutine's; Ice: any of the 16 colours as background (iCE colours), never downgraded.
enum class PairVariant { Paired, Basic, Ice };

enum Glyph : unsigned char {
    GlyphSpace = 0x20,
    GlyphFull = 0xDB,
    GlyphLower = 0xDC,
    GlyphUpper = 0xDF,
};

struct CellAttribute {
    int background = 0;   // 0..7; 0..15 for iCE colours
    int foreground = 0;   // 0..15
    friend constexpr bool operator==(CellAttribute, CellAttribute) = default;
};

struct PairedCell {
    CellAttribute attribute;
    Glyph glyph = GlyphSpace;
    bool downgraded = false;
};

// The normal colour that stands in for a bright one where it would have to be a background.
int downgrade_color(int bright, PairVariant variant);

// Two stacked console colours (upper over lower, both valid) as one character cell.
PairedCell pair_cell(int upper, int lower, PairVariant variant);

// Text builders.
QByteArray pcboard_code(CellAttribute attribute);               // "@X0F"
QByteArray ansi_attribute_sequence(CellAttribute attribute);    // ESC "[1;37;40m"
QByteArray ansi_foreground_sequence(int color);                 // ESC "[0;31m"
// Any of the 16 backgrounds, a bright one by the blink attribute, from a reset:
// ESC "[0;1;5;37;44m" (white on light blue), ESC "[0;31;40m".
QByteArray ansi_ice_sequence(CellAttribute attribute);

} // namespace kpx
