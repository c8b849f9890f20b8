// SPDX-License-Identifier: MIT
#include "core/console/canvasmatch.h"

namespace kpx::console {

// Counts the cells of a loaded screen that fail to show their canvas pixels, by splitting each
// cell into the colours of its two halves.
std::optional<std::pair<int, int>> cell_halves(Cell cell)
{
    const int fg = cell.fg & 15, bg = cell.bg & 15;
    switch (cell.ch) {
    case 0x20: return std::pair{bg, bg};
    case 0xDB: return std::pair{fg, fg};
    case 0xDC: return std::pair{bg, fg};
    case 0xDF: return std::pair{fg, bg};
    default: return std::nullopt;
    }
}

int count_differing_cells(const Screen &screen, const Canvas &canvas, bool paired)
{
    const int step = paired ? 2 : 1;
    int differing = 0;
    for (int y = 0; y < Canvas::ExportHeight; y += step)
        for (int x = 0; x < Canvas::ExportWidth; ++x) {
            const int upper = console_color_of_rgb(canvas.rgbAt(x, y));
            // Unpaired, step is 1 and this reads the same pixel again, so both halves must match
            // it.
            const int lower = console_color_of_rgb(canvas.rgbAt(x, y + step - 1));
            if (upper == kInvalidColor || lower == kInvalidColor) continue;
            // An empty optional equals no pair, so any other glyph counts as differing.
            if (cell_halves(screen.at(x, y / step)) != std::pair{upper, lower}) ++differing;
        }
    return differing;
}

} // namespace kpx::console
