// SPDX-License-Identifier: MIT
#include "core/console/consolescreen.h"

#include <algorithm>

namespace kpx::console {

// Stores the text screen and moves the terminal's cursor and colours over it. Terminal::put()
// turns the current attributes into a Cell and hands it to Screen::set(). Each line carries the
// generation it was last blanked in: at() shows a line with another stamp as blank, and set()
// blanks it before writing, so clear() only has to start a new generation. Lines lie kMaxColumns
// cells apart whatever the width, so changing the width moves no cells.
Cell Screen::at(int column, int line) const
{
    if (column < 0 || column >= m_columns || line < 0 || line >= m_lines || !current(line)) return {};
    return m_cells[qsizetype(line) * kMaxColumns + column];
}

void Screen::set(int column, int line, Cell cell)
{
    if (column < 0 || column >= m_columns || line < 0 || line >= kMaxLines) return;
    if (line >= m_stamps.size()) {
        // New stamps are 0, which is never a current generation, so the test below blanks a new
        // line before its first use.
        m_stamps.resize(line + 1, 0);
        m_cells.resize(qsizetype(line + 1) * kMaxColumns);
    }
    Cell *row = m_cells.data() + qsizetype(line) * kMaxColumns;
    if (m_stamps[line] != m_generation) {
        std::fill(row, row + m_columns, Cell{});
        m_stamps[line] = m_generation;
        m_cellWrites += m_columns;
    }
    m_lines = std::max(m_lines, line + 1);
    row[column] = cell;
    ++m_cellWrites;
}

void Screen::clear()
{
    m_lines = 0;
    // After 4294967295 the counter wraps to 0. Without resetting the stamps, lines from the first
    // generations would count as current again and show old text.
    if (++m_generation == 0) {   // the stamps start again: every line is old
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_generation = 1;
    }
}

void Screen::reset(int columns)
{
    m_columns = std::clamp(columns, 1, kMaxColumns);
    clear();
}

void Screen::eraseLine(int line, int fromColumn)
{
    // A line that is not current already reads as blank, so there is nothing to erase.
    if (line < 0 || line >= m_lines || !current(line)) return;
    Cell *row = m_cells.data() + qsizetype(line) * kMaxColumns;
    const int from = std::clamp(fromColumn, 0, m_columns);
    std::fill(row + from, row + m_columns, Cell{});
    m_cellWrites += m_columns - from;
}

// ---------------------------------------------------------------------------------------------

void Terminal::put(std::uint8_t ch)
{
    m_screen.set(m_column, m_line, {ch, std::uint8_t(foreground()), std::uint8_t(background())});
    // The wrap comes at once: on 80 columns, a glyph in column 79 leaves the cursor in column 0 of
    // the next line.
    if (++m_column >= m_screen.columns()) lineFeed();
}

void Terminal::lineFeed()
{
    m_column = 0;
    // On the last line the cursor stays there and nothing scrolls, so further text overwrites that
    // line.
    m_line = std::min(m_line + 1, kMaxLines - 1);
}

void Terminal::tab()
{
    // Column 3 goes to 8 and column 8 to 16; on 80 columns, 75 would reach 80 and stops at 79.
    m_column = std::min((m_column / 8 + 1) * 8, m_screen.columns() - 1);
}

void Terminal::backspace()
{
    m_column = std::max(0, m_column - 1);
}

void Terminal::moveTo(int line, int column)
{
    m_line = std::clamp(line, 0, kMaxLines - 1);
    m_column = std::clamp(column, 0, m_screen.columns() - 1);
}

void Terminal::moveBy(int lines, int columns)
{
    // The sums stay far inside int: the parsers cap every parameter.
    moveTo(m_line + lines, m_column + columns);
}

void Terminal::clearScreen()
{
    m_screen.clear();
    m_line = m_column = 0;
}

void Terminal::setColumns(int columns)
{
    m_screen.reset(columns);
    m_line = m_column = 0;
}

int Terminal::foreground() const
{
    // Intensity is added before the swap: colour 7 with bold on 0, reversed, becomes 0 on 15.
    const int fg = m_fg | (m_bold ? 8 : 0), bg = m_bg | (m_blink ? 8 : 0);
    return m_reverse ? bg : fg;
}

int Terminal::background() const
{
    const int fg = m_fg | (m_bold ? 8 : 0), bg = m_bg | (m_blink ? 8 : 0);
    return m_reverse ? fg : bg;
}

void Terminal::resetAttributes()
{
    m_fg = kDefaultForeground;
    m_bg = kDefaultBackground;
    m_bold = m_blink = m_reverse = false;
}

void Terminal::setColors(int foreground, int background)
{
    // This must come first, as it also sets both colours to their defaults.
    resetAttributes();
    m_fg = foreground & 15;
    m_bg = background & 15;
}

// Unlike setColors(), this leaves bold alone: with bold on, colour 4 is written as 12.
void Terminal::setForeground(int color) { m_fg = color & 15; }
void Terminal::setBackground(int color) { m_bg = color & 15; }

void Terminal::selectGraphicRendition(const int *params, int count)
{
    if (count == 0) {
        resetAttributes();
        return;
    }
    // Parameters act in order: "0;1;31" ends as bright red, while "1;0" ends without bold.
    for (int i = 0; i < count; ++i) {
        const int p = params[i];
        if (p == 0) resetAttributes();
        else if (p == 1) m_bold = true;
        else if (p == 2 || p == 22) m_bold = false;
        else if (p == 5 || p == 6) m_blink = true;
        else if (p == 25) m_blink = false;
        else if (p == 7) m_reverse = true;
        else if (p == 27) m_reverse = false;
        else if (p >= 30 && p <= 37) m_fg = kAnsiToConsole[p - 30];
        else if (p == 39) m_fg = kDefaultForeground;
        else if (p >= 40 && p <= 47) m_bg = kAnsiToConsole[p - 40];
        else if (p == 49) m_bg = kDefaultBackground;
        else if (p >= 90 && p <= 97) m_fg = kAnsiToConsole[p - 90] + 8;
        else if (p >= 100 && p <= 107) m_bg = kAnsiToConsole[p - 100] + 8;
        else if (p == 38 || p == 48) {
            // Extended colours: "5;n" picks from a 256-colour table whose first 16 are the
            // ANSI colours; "2;r;g;b" has no console colour and is skipped.
            if (i + 2 < count && params[i + 1] == 5) {
                const int n = params[i + 2];
                if (n < 16) {
                    // The low three bits pick the colour and bit 3 makes it bright: n = 9 is ANSI
                    // red plus 8, console colour 12.
                    const int c = kAnsiToConsole[n & 7] + (n & 8);
                    p == 38 ? void(m_fg = c) : void(m_bg = c);
                }
                i += 2;
            } else if (i + 1 < count && params[i + 1] == 2) {
                i += 4;
            } else {
                // Where an unknown form ends cannot be told, so the rest is dropped rather than
                // read as separate codes.
                i = count;
            }
        }
        // Everything else (underline, fonts, conceal, ...) has no form on a VGA text screen.
    }
}

} // namespace kpx::console
