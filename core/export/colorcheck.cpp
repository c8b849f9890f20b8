// SPDX-License-Identifier: MIT
#include "core/export/colorcheck.h"

#include "core/export/pairedwalk.h"

namespace kpx {

// Two of these scans run on walk_paired and end at the first pixel that maps to kInvalidColor; the
// other two loop over the exported area themselves and carry on past such pixels.
std::optional<QPoint> first_invalid_pixel(const Canvas &canvas)
{
    return walk_paired(canvas, [](int, int) {}, [](int) {});
}

PairedCheck paired_downgrade_check(const Canvas &canvas)
{
    PairedCheck check;
    // The walk calls back only once both pixels of a cell have proved valid, so pair_cell gets no
    // kInvalidColor here.
    check.invalidAt = walk_paired(
        canvas, [&](int u, int l) { check.downgrades += pair_cell(u, l, PairVariant::Paired).downgraded; },
        [](int) {});
    return check;
}

int foreign_pixel_count(const Canvas &canvas)
{
    int count = 0;
    for (int y = 0; y < Canvas::ExportHeight; ++y)
        for (int x = 0; x < Canvas::ExportWidth; ++x) count += console_color_of_rgb(canvas.rgbAt(x, y)) == kInvalidColor;
    return count;
}

QList<QPoint> downgraded_cells(const Canvas &canvas)
{
    QList<QPoint> cells;
    for (int y = 0; y < Canvas::ExportHeight; y += 2)
        for (int x = 0; x < Canvas::ExportWidth; ++x) {
            const int u = console_color_of_rgb(canvas.rgbAt(x, y));
            const int l = console_color_of_rgb(canvas.rgbAt(x, y + 1));
            // Validity is tested before pair_cell runs; a foreign pixel at (5, 3) drops the cell
            // that would be listed as (5, 2).
            if (u != kInvalidColor && l != kInvalidColor && pair_cell(u, l, PairVariant::Paired).downgraded)
                cells.append(QPoint(x, y));
        }
    return cells;
}

} // namespace kpx
