// SPDX-License-Identifier: MIT
// The walk shared by the paired exports and the paired check: 23 lines of 78 cells, the upper
// pixel (x, y) over the lower pixel (x, y + 1), stopping at the first pixel outside the 16
// console colours (upper before lower).
#pragma once

#include "core/canvas/canvas.h"

#include <optional>

namespace kpx {

// cell(int upper, int lower) for every cell; lineEnd(int y) after the 78th cell of each line.
template <typename Cell, typename LineEnd>
std::optional<QPoint> walk_paired(const Canvas &canvas, Cell &&cell, LineEnd &&lineEnd)
{
    for (int y = 0; y < Canvas::ExportHeight; y += 2) {
        const auto *upper = reinterpret_cast<const QRgb *>(canvas.image().constScanLine(y));
        const auto *lower = reinterpret_cast<const QRgb *>(canvas.image().constScanLine(y + 1));
        for (int x = 0; x < Canvas::ExportWidth; ++x) {
            const int u = console_color_of_rgb(upper[x]);
            if (u == kInvalidColor) return QPoint(x, y);
            const int l = console_color_of_rgb(lower[x]);
            if (l == kInvalidColor) return QPoint(x, y + 1);
            cell(u, l);
        }
        lineEnd(y);
    }
    return std::nullopt;
}

} // namespace kpx
