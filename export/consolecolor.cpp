/*
 * Classifies pixels as console colour numbers, merges two vertically adjacent colours into one
 * character cell, and spells the resulting attributes as PCBoard or ANSI codes. The lookup tables
 * are built at compile time. The code builders index the colour table directly, so kInvalidColor
 * must be filtered out before they are called.
 */
#include "export/consolecolor.h"

namespace kpx {

namespace {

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
            color[key(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF)] = static_cast<signed char>(n);
        }
    }
    constexpr int key(unsigned r, unsigned g, unsigned b) const
    {
        // Levels act as base-4 digits: (0x80, 0x00, 0xFF) gives 16 + 0 + 3 = 19.
        return level[r] * 16 + level[g] * 4 + level[b];
    }
    constexpr int classify(unsigned r, unsigned g, unsigned b) const
    {
        // Without this test a level of -1 could alias a real key: (0x80, 0x01, 0x00) would give 16
        // - 4 = 12, the key of (0x00, 0xFF, 0x00).
        if (level[r] < 0 || level[g] < 0 || level[b] < 0) return kInvalidColor;
        return color[key(r, g, b)];
    }
};

constexpr Classifier kClassifier;

} // namespace

int console_color_of(PixelValue pixel)
{
    if (pixel < 0 || pixel > 0xFFFFFF) return kInvalidColor;
    const auto p = static_cast<std::uint32_t>(pixel);
    return kClassifier.classify(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
}

int console_color_of_rgb(QRgb rgb)
{
    // Alpha is ignored.
    return kClassifier.classify(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

int downgrade_color(int bright, PairVariant variant)
{
    // Plain subtraction would turn 8 into black; the paired variant uses 7 instead.
    if (bright == 8 && variant == PairVariant::Paired) return 7;
    return bright - 8;
}

PairedCell pair_cell(int upper, int lower, PairVariant variant)
{
    // Must precede the equality test, which would otherwise give black a full block.
    if (upper == 0 && lower == 0)
        return {{0, variant == PairVariant::Basic ? 7 : 15}, GlyphSpace, false};
    if (upper == lower) return {{0, upper}, GlyphFull, false};
    if (is_bright(lower) && !is_bright(upper)) return {{upper, lower}, GlyphLower, false};
    // The bright half must be the foreground, so the glyph flips: upper 12 over lower 1 becomes
    // foreground 12 on background 1 with GlyphUpper.
    if (is_bright(upper) && !is_bright(lower)) return {{lower, upper}, GlyphUpper, false};
    if (!is_bright(upper) && !is_bright(lower)) return {{upper, lower}, GlyphLower, false};
    // Both are bright and differ, so the upper one loses its brightness: 12 over 9 becomes
    // background 4, foreground 9.
    return {{downgrade_color(upper, variant), lower}, GlyphLower, true};
}

QByteArray pcboard_code(CellAttribute attribute)
{
    QByteArray code("@X");
    // Background comes first here, whereas the ANSI sequence puts the foreground first.
    code += kConsoleColors[attribute.background].pcbDigit;
    code += kConsoleColors[attribute.foreground].pcbDigit;
    return code;
}

QByteArray ansi_attribute_sequence(CellAttribute attribute)
{
    QByteArray seq("\x1b[");
    seq += kConsoleColors[attribute.foreground].ansiFg;
    seq += ';';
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

} // namespace kpx
