// SPDX-License-Identifier: MIT
// The two colour scans: is every exported pixel one of the 16 console colours, and how many
// paired cells lose brightness.
#pragma once

#include "core/canvas/canvas.h"

#include <optional>

namespace kpx {

// The first pixel outside the 16 colours, in the order of the paired exports (cell by cell,
// upper pixel before lower); nothing when the exported area is clean.
std::optional<QPoint> first_invalid_pixel(const Canvas &canvas);

struct PairedCheck {
    std::optional<QPoint> invalidAt; // the scan stopped here
    int downgrades = 0;              // downgraded cells before the stop (all of them when clean)
};

// The scan of the paired exports without writing: the count they would report.
PairedCheck paired_downgrade_check(const Canvas &canvas);

// How many exported pixels (columns 0-77, rows 0-45) are outside the 16 colours.
int foreign_pixel_count(const Canvas &canvas);

// Every paired cell the 23-line exports would downgrade, as the canvas position of its upper
// pixel, in export order. Unlike the exports it does not stop at a pixel outside the 16
// colours: that cell is left out and the scan goes on.
QList<QPoint> downgraded_cells(const Canvas &canvas);

} // namespace kpx
