// SPDX-License-Identifier: MIT
// A console-screen file back as a picture for the canvas: the way from an export back to the
// work. The first 78 columns of the screen become the exported area's pixels, two per cell
// (upper and lower half) for a screen of 23 lines or one with half blocks, one per cell over
// 46 lines otherwise; each pixel takes the console colour that part of the cell shows.
#pragma once

#include "core/console/loaders.h"

#include <QImage>
#include <QString>

#include <optional>

namespace kpx::console {

// The colours the upper and lower half of a cell show, as console colour numbers: the exports'
// glyphs exactly (space, full, lower and upper half block); the shades and the left and right
// half blocks by what covers most of the cell; any other glyph (text, lines) shows mostly its
// background.
std::pair<int, int> shown_halves(Cell cell);

// Whether the screen reads as paired cells (two pixels each): at most 23 lines, or a half block
// anywhere in the part that is read.
bool reads_as_paired(const Screen &screen);

// The 78 x 46 picture (Format_RGB32) of the screen: every pixel one of the 16 console colours.
QImage screen_picture(const Screen &screen);

// Reads a console-screen file's bytes (the kind from the file name) into that picture.
QImage read_console_picture(QByteArrayView bytes, FileKind kind);

} // namespace kpx::console
