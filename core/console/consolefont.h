// SPDX-License-Identifier: MIT
// The 8 x 16 font of a VGA text screen, in code page 437 order, and the picture of a text
// screen drawn with it.
#pragma once

#include "core/console/consolescreen.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <array>
#include <bitset>
#include <optional>

namespace kpx::console {

class Font {
public:
    using Glyph = std::array<std::uint8_t, kCellHeight>;   // one byte per row, bit 7 leftmost

    // A PC screen font file (PSF 1 or 2, gzip-compressed or not) of 8 x 16 glyphs. Glyphs are
    // picked by the file's Unicode table when it has one, by position otherwise. Nothing when
    // the bytes are no such font.
    static std::optional<Font> fromPsf(QByteArrayView bytes);
    // The glyphs drawn from a monospaced outline font: for systems without a VGA font.
    static Font drawn();
    // The glyphs of the system's VGA console fonts (the Debian package console-setup-linux has
    // them), each from the first font that has it; drawn() glyphs for the rest.
    static const Font &system();

    const Glyph &glyph(std::uint8_t ch) const { return m_glyphs[ch]; }
    // Where the glyphs came from: a file path, or "drawn".
    const QString &source() const { return m_source; }

private:
    // The block glyphs of the exports are set exactly, whatever the font has there.
    void setBlockGlyphs();
    // Sets the glyphs not yet `found` that the PSF file has; false when it is no such file.
    bool fillFromPsf(QByteArrayView bytes, std::bitset<256> &found);

    std::array<Glyph, 256> m_glyphs{};
    QString m_source;
};

// The cell height of the 50-line text mode (its 8 x 8 font).
inline constexpr int kHalfCellHeight = 8;

// The screen in pixels: 8 x 16 per cell at 1:1 (8 x 8 with `cellHeight` kHalfCellHeight, every
// other row of the glyphs: the block glyphs come out as the 8 x 8 font has them, a half block
// 4 rows over 4), `zoom` times that in each direction; at least one line high. Colours are
// the 16 console colours.
QImage render_screen(const Screen &screen, const Font &font = Font::system(), int zoom = 1,
                     int cellHeight = kCellHeight);

} // namespace kpx::console
