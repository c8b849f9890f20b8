// SPDX-License-Identifier: MIT
// The colours a viewer shows the 16 console colours in. The canvas and the exports hold console
// colours (consolecolor.h); which light each one becomes depends on where the screen is shown:
// the Windows console, a VGA text screen (DOS, BBS viewers, ansilove, the Linux console) or a
// terminal. The reduction aims at the palette chosen, and every view draws in it.
#pragma once

#include "core/color/consolecolor.h"

#include <QImage>
#include <QRgb>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace kpx {

enum class DisplayPaletteId : int { Windows = 0, Vga = 1, Xterm = 2, WindowsTerminal = 3 };
inline constexpr int kDisplayPaletteCount = 4;

struct DisplayPalette {
    DisplayPaletteId id;
    const char *caption;   // View > Display Palette
    const char *name;      // kpx-convert --palette and the settings file
    std::array<std::uint32_t, 16> rgb;   // 0xRRGGBB, in console order (0 black, 1 blue, 2 green,
                                         // 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15
                                         // their bright forms), not in ANSI order
};

// In DisplayPaletteId order; the first is the default.
inline constexpr std::array<DisplayPalette, kDisplayPaletteCount> kDisplayPalettes = {{
    {DisplayPaletteId::Windows, "Windows console", "windows",
     {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
      0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF}},
    {DisplayPaletteId::Vga, "DOS / VGA", "vga",
     {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF}},
    // xterm's default resources (color0-color15).
    {DisplayPaletteId::Xterm, "xterm", "xterm",
     {0x000000, 0x0000EE, 0x00CD00, 0x00CDCD, 0xCD0000, 0xCD00CD, 0xCDCD00, 0xE5E5E5,
      0x7F7F7F, 0x5C5CFF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF}},
    // Windows Terminal's default scheme, "Campbell".
    {DisplayPaletteId::WindowsTerminal, "Windows Terminal", "windows-terminal",
     {0x0C0C0C, 0x0037DA, 0x13A10E, 0x3A96DD, 0xC50F1F, 0x881798, 0xC19C00, 0xCCCCCC,
      0x767676, 0x3B78FF, 0x16C60C, 0x61D6D6, 0xE74856, 0xB4009E, 0xF9F1A5, 0xF2F2F2}},
}};

inline constexpr DisplayPaletteId kDefaultDisplayPalette = DisplayPaletteId::Windows;

const DisplayPalette &display_palette(DisplayPaletteId id);
// The palette a number (a stored setting) stands for; nothing outside the table.
std::optional<DisplayPaletteId> display_palette_of(int number);
// The palette of a name (kpx-convert --palette), case-insensitive; nothing for an unknown name.
std::optional<DisplayPaletteId> display_palette_named(QStringView name);

// Console colour n as the palette shows it (opaque).
inline QRgb display_rgb(int color, DisplayPaletteId id)
{
    return 0xFF000000u | display_palette(id).rgb[size_t(color)];
}

// How a pixel of the canvas looks in the palette: a console colour becomes the palette's colour
// for it; any other colour (a picture not reduced yet) is shown as it is. Every view of console
// colours draws through this.
QRgb shown_rgb(QRgb pixel, DisplayPaletteId id);
// The same for every pixel of a picture (Format_RGB32; the picture itself for Windows).
QImage shown_image(const QImage &picture, DisplayPaletteId id);

} // namespace kpx
