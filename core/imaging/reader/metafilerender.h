// SPDX-License-Identifier: MIT
// Drawing a Windows metafile with libwmf, inside kpx-read: the capped process the picture
// loader hands every metafile to. libwmf is old C code that believes what a file claims (it
// sizes buffers from header fields and record parameters), so it runs in a process of its own
// whose address space is capped; a crash, a runaway allocation or a hang there costs the user
// one error message, never the program and its unsaved canvas. No Qt in here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kpx {

// How drawing a metafile ended.
enum class MetafileStatus : int {
    Drawn = 0,          // the result holds the page as PNG
    DrawnScaled = 1,    // the same, drawn smaller to fit the area asked for
    Damaged = 10,       // not a metafile, or a broken one
    CutShort = 11,
    NoSize = 12,
    TooLarge = 13,      // the result holds the size it would have
    NoMemory = 14,
    TooSlow = 15,
    DrawsNothing = 16,
    CannotStart = 17,
};

struct MetafileResult {
    MetafileStatus status = MetafileStatus::Damaged;
    unsigned width = 0, height = 0;   // the size at 96 dots per inch, once known
    std::string png;                  // Drawn: the page, transparent where nothing was drawn
};

// True when the header fields the reader trusts for its allocations agree with the data:
// its record buffer is sized from the header's largest record, so a small file claiming
// records of gigabytes would otherwise have it allocate that much.
inline bool metafile_header_sane(const unsigned char *data, std::size_t size)
{
    auto le32 = [](const unsigned char *d) {
        return std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 | std::uint32_t(d[2]) << 16 | std::uint32_t(d[3]) << 24;
    };
    const std::size_t header = size >= 4 && le32(data) == 0x9AC6CDD7u ? 22 : 0;
    if (size < header + 18) return false;
    const std::uint64_t largestRecordBytes = std::uint64_t(le32(data + header + 12)) * 2;
    return largestRecordBytes <= size - header;
}

// Draws the metafile at the size its header gives, at 96 dots per inch, when its page fits in
// `pageBudget` bytes (4 per pixel) and the drawing takes at most `timeLimitMs` of processor time. With `fit`, a
// metafile larger than the canvas is drawn at the size fit_box gives it there
// (status DrawnScaled), and the budget applies to that size.
MetafileResult render_metafile(const unsigned char *data, std::size_t size, long long pageBudget, int timeLimitMs,
                               bool fit = false);

} // namespace kpx
