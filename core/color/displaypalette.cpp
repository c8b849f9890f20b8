// SPDX-License-Identifier: MIT
#include "core/color/displaypalette.h"

#include <QString>

namespace kpx {

namespace {

// The Windows row must be the console colours themselves: the canvas holds them.
constexpr bool windows_row_is_the_console()
{
    for (int n = 0; n < 16; ++n) {
        const std::uint32_t p = kConsoleColors[size_t(n)].pixel;   // 0x00BBGGRR
        // Swaps the red and blue bytes to match the palette's order: blue 0x800000 becomes
        // 0x000080.
        const std::uint32_t rgb = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
        if (kDisplayPalettes[0].rgb[size_t(n)] != rgb) return false;
    }
    return true;
}
static_assert(windows_row_is_the_console(), "the Windows console palette is the canvas's own colours");

constexpr bool rows_in_id_order()
{
    for (int i = 0; i < kDisplayPaletteCount; ++i)
        if (int(kDisplayPalettes[size_t(i)].id) != i) return false;
    return true;
}
// display_palette() uses the id as an index, so a misplaced row would give the wrong colours.
static_assert(rows_in_id_order(), "one row per palette, in DisplayPaletteId order");

} // namespace

const DisplayPalette &display_palette(DisplayPaletteId id)
{
    const int i = int(id);
    // An id outside the table falls back to the first row, so the reference is always valid.
    return kDisplayPalettes[size_t(i >= 0 && i < kDisplayPaletteCount ? i : 0)];
}

std::optional<DisplayPaletteId> display_palette_of(int number)
{
    // Checked before the cast, so a bad number gives no palette instead of the default.
    if (number < 0 || number >= kDisplayPaletteCount) return std::nullopt;
    return DisplayPaletteId(number);
}

std::optional<DisplayPaletteId> display_palette_named(QStringView name)
{
    for (const DisplayPalette &p : kDisplayPalettes)
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) return p.id;
    return std::nullopt;
}

QRgb shown_rgb(QRgb pixel, DisplayPaletteId id)
{
    // Only an exact match is replaced: for Vga, 0x800000 becomes 0xAA0000, while 0x810000 stays.
    const int n = console_color_of_rgb(pixel);
    return n == kInvalidColor ? (pixel | 0xFF000000u) : display_rgb(n, id);
}

QImage shown_image(const QImage &picture, DisplayPaletteId id)
{
    // The Windows row equals the canvas's own colours, so there is nothing to replace.
    if (id == DisplayPaletteId::Windows || picture.isNull()) return picture;
    // Format_RGB32 stores each pixel as one QRgb, which the cast of the scan line below relies on.
    QImage shown = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x) line[x] = shown_rgb(line[x], id);
    }
    return shown;
}

} // namespace kpx
