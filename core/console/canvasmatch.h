// SPDX-License-Identifier: MIT
// How a text screen read from a file compares with the canvas it was exported from.
#pragma once

#include "core/canvas/canvas.h"
#include "core/console/consolescreen.h"

#include <optional>
#include <utility>

namespace kpx::console {

// The colours a cell shows in its upper and lower half when its glyph is one of the exports'
// (space, full block, lower or upper half block); nothing for any other glyph.
std::optional<std::pair<int, int>> cell_halves(Cell cell);

// The cells of the exported area (78 x 23 when `paired`, 78 x 46 otherwise) that do not show
// the canvas's colours: for a file just written from that canvas, the cells the format had to
// downgrade. Pixels outside the 16 colours are not compared.
int count_differing_cells(const Screen &screen, const Canvas &canvas, bool paired);

} // namespace kpx::console
