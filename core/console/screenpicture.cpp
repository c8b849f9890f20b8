// SPDX-License-Identifier: MIT
#include "core/console/screenpicture.h"

#include "core/canvas/canvas.h"
#include "core/color/consolecolor.h"

#include <algorithm>

namespace kpx::console {

// Turns a text screen into a picture of the canvas export size, one pixel per column and one or
// two pixel rows per line. screen_picture asks reads_as_paired how many rows a line stands for,
// then has shown_halves reduce each cell to an upper and a lower colour index for console_rgb.
std::pair<int, int> shown_halves(Cell cell)
{
    const int fg = cell.fg & 15, bg = cell.bg & 15;
    switch (cell.ch) {
    case 0xDB: // full block
    case 0xDD: // left and right half blocks, medium and dark shade: the foreground covers half
    case 0xDE: // or more of the cell
    case 0xB1:
    case 0xB2: return {fg, fg};
    case 0xDC: return {bg, fg};
    case 0xDF: return {fg, bg};
    // Letters, blanks and the light shade count as background, since it covers most of the cell.
    default: return {bg, bg};
    }
}

bool reads_as_paired(const Screen &screen)
{
    // So few lines fit the picture even at two rows each; a longer screen needs a half block among
    // the lines that can be shown.
    if (screen.lines() <= Canvas::ExportHeight / 2) return true;
    const int lines = std::min(screen.lines(), int(Canvas::ExportHeight));
    for (int line = 0; line < lines; ++line)
        for (int column = 0; column < Canvas::ExportWidth; ++column) {
            const std::uint8_t ch = screen.at(column, line).ch;
            if (ch == 0xDC || ch == 0xDF) return true;
        }
    return false;
}

QImage screen_picture(const Screen &screen)
{
    QImage picture(Canvas::ExportWidth, Canvas::ExportHeight, QImage::Format_RGB32);
    const int step = reads_as_paired(screen) ? 2 : 1;
    for (int line = 0; line < Canvas::ExportHeight / step; ++line) {
        QRgb *upper = reinterpret_cast<QRgb *>(picture.scanLine(line * step));
        QRgb *lower = reinterpret_cast<QRgb *>(picture.scanLine(line * step + step - 1));
        for (int column = 0; column < Canvas::ExportWidth; ++column) {
            const auto [top, bottom] = shown_halves(screen.at(column, line));
            upper[column] = console_rgb(top);   // one pixel per cell: a cell without half blocks
            if (step == 2) lower[column] = console_rgb(bottom);
        }
    }
    return picture;
}

QImage read_console_picture(QByteArrayView bytes, FileKind kind)
{
    // This overload takes no cancel flag and gives no stop reason, so a read that reaches
    // kConsoleReadCpuMs yields a picture of what was read until then.
    return screen_picture(read_console_file(bytes, kind));
}

} // namespace kpx::console
