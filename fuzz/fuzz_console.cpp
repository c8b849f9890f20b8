// SPDX-License-Identifier: MIT
// Console-screen file bytes, as any file named .ANS, .PCB or .BAS may hold them, through the
// three readers and the renderer, and the same bytes as a PSF font. The first byte picks the
// reader. Checks what the preview relies on: the screen stays within its bounds, every cell
// holds console colours, and the picture has the screen's size.
#include "core/console/consolefont.h"
#include "core/console/loaders.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (ok) return;
    std::fprintf(stderr, "console invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) return 0;
    using namespace kpx::console;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const FileKind kind = FileKind(data[0] % 3);
    const Screen screen = read_console_file(bytes, kind);
    check(screen.lines() >= 0 && screen.lines() <= kMaxLines, "screen longer than kMaxLines");
    check(screen.columns() >= 1 && screen.columns() <= 255, "columns out of range");
    for (int y = 0; y < screen.lines(); ++y)
        for (int x = 0; x < screen.columns(); ++x) {
            const Cell c = screen.at(x, y);
            check(c.fg < 16 && c.bg < 16, "a cell colour is no console colour");
        }
    static const Font font = Font::drawn();
    const QImage picture = render_screen(screen, font, 1);
    check(picture.width() == screen.columns() * kCellWidth, "picture width");
    check(picture.height() == std::max(1, screen.lines()) * kCellHeight, "picture height");

    if (const std::optional<Font> psf = Font::fromPsf(bytes))
        for (int row = 0; row < kCellHeight; ++row)
            check(psf->glyph(0xDB)[row] == 0xFF, "the full block is not full");
    return 0;
}
