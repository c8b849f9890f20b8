// SPDX-License-Identifier: MIT
// A text screen as a console-screen file leaves it: a grid of character cells, each a code
// page 437 byte in a foreground and a background colour (console colour numbers 0-15), and the
// terminal that the file loaders drive: cursor, colours, wrapping at the right edge.
#pragma once

#include "core/console/consoletables.h"

#include <QList>

#include <algorithm>

#include <cstdint>

namespace kpx::console {

struct Cell {
    std::uint8_t ch = 0x20;
    std::uint8_t fg = kDefaultForeground;
    std::uint8_t bg = kDefaultBackground;   // 8-15: a bright background (the blink bit shown as colour)
    friend constexpr bool operator==(Cell, Cell) = default;
};

// Every change costs at most a line's cells, whatever the screen held before: clearing the
// screen or changing its width only starts a new generation, and a line is blanked when it is
// first written in it. A file that clears the screen and writes far down, over and over, so
// costs time in proportion to its length.
class Screen {
public:
    explicit Screen(int columns = kColumns) : m_columns(std::clamp(columns, 1, kMaxColumns)) {}

    int columns() const { return m_columns; }
    // Lines down to the last one that holds a written cell.
    int lines() const { return m_lines; }
    // The cell at (column, line); a blank cell outside what was written.
    Cell at(int column, int line) const;

    void set(int column, int line, Cell cell);
    void clear();
    void eraseLine(int line, int fromColumn);
    // A blank screen `columns` wide (1 to kMaxColumns).
    void reset(int columns);

    // The cells written so far, blanks included: the work the screen has cost.
    qint64 cellWrites() const { return m_cellWrites; }

private:
    bool current(int line) const { return line < m_stamps.size() && m_stamps[line] == m_generation; }

    int m_columns;
    int m_lines = 0;
    quint32 m_generation = 1;
    qint64 m_cellWrites = 0;
    QList<Cell> m_cells;       // kMaxColumns a line, for every line ever written
    QList<quint32> m_stamps;   // the generation each line was last blanked in
};

// The state of a text-mode terminal while a file is read: where the next character goes and
// in which colours. The cursor stays on the screen: moves beyond an edge stop at it, and no
// line beyond kMaxLines is ever made.
class Terminal {
public:
    explicit Terminal(int columns = kColumns) : m_screen(columns) {}

    // Writes a glyph at the cursor and moves right; after the last column the cursor goes to
    // the start of the next line, as on a DOS console.
    void put(std::uint8_t ch);
    void carriageReturn() { m_column = 0; }
    void lineFeed();                 // next line, first column
    void tab();                      // next multiple of 8
    void backspace();
    void moveTo(int line, int column);   // 0-based, clamped to the screen
    void moveBy(int lines, int columns);
    void saveCursor() { m_saved = {m_line, m_column}; }
    void restoreCursor() { moveTo(m_saved.line, m_saved.column); }
    void clearScreen();              // blank screen, cursor home
    void eraseToLineEnd() { m_screen.eraseLine(m_line, m_column); }
    // Changes the number of columns (BASIC WIDTH): the screen is cleared.
    void setColumns(int columns);

    // Colours: the current foreground and background, 0-15 each.
    int foreground() const;
    int background() const;
    // Sets both as one attribute (PCBoard @X, BASIC COLOR): no bold, blink or reverse left over.
    void setColors(int foreground, int background);
    void setForeground(int color);   // 0-15
    void setBackground(int color);   // 0-15
    // SGR with one parameter list (ANSI "m").
    void selectGraphicRendition(const int *params, int count);

    int line() const { return m_line; }
    int column() const { return m_column; }
    const Screen &screen() const { return m_screen; }
    Screen takeScreen() { return std::move(m_screen); }

private:
    void resetAttributes();

    Screen m_screen;
    int m_line = 0, m_column = 0;
    struct { int line = 0, column = 0; } m_saved;
    // ANSI keeps the colour and the intensity apart: bold makes the foreground bright, blink
    // the background, reverse swaps the two when a cell is written.
    int m_fg = kDefaultForeground, m_bg = kDefaultBackground;   // 0-15
    bool m_bold = false, m_blink = false, m_reverse = false;
};

} // namespace kpx::console
