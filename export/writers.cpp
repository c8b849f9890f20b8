#include "export/writers.h"

#include "export/pairedwalk.h"

#include <algorithm>
#include <cstring>

namespace kpx {

namespace {

constexpr char kInvalidFilename[] = "Invalid filename.";

constexpr ExportFormatInfo kFormats[] = {
    {ExportFormat::Ansi46, "ans46", "mnuANS46", "&ANSi [46 line no loss]",
     "Output to ANSI Code [46 line no loss]", ".ANS", "ANSviewer", "Null filename?", false, false, false},
    {ExportFormat::Ansi23, "ans23", "mnuANS23", "&ANSi [paired pixel 23 line]",
     "Output to ANSI Code [23 line]", ".ANS", "ANSviewer", kInvalidFilename, true, true, true},
    {ExportFormat::Bas46, "bas46", "mnuBAS46", "Visual &Basic for DOS Module/Sub... [46 line no loss]",
     "Output to DOS Basic Subroutine [46 line no loss]", ".BAS", "BASviewer", nullptr, false, false, false},
    {ExportFormat::Bas23, "bas23", "mnuBAS23", "Visual &Basic for DOS Module/Sub... [paired pixel 23 line]",
     "Output to DOS Basic Subroutine", ".BAS", "BASviewer", nullptr, true, false, false},
    {ExportFormat::Pcb46, "pcb46", "mnuPCB46", "&PCBoard @X Codes... [46 line no loss]",
     "Output to PCBoard @X Codes [46 line no loss]", ".PCB", "PCBviewer", kInvalidFilename, false, false, false},
    {ExportFormat::Pcb23, "pcb23", "mnuPCB23", "&PCBoard @X Codes... [paired pixel 23 line]",
     "Output to PCBoard @X Codes", ".PCB", "PCBviewer", kInvalidFilename, true, true, true},
};

constexpr char kCrLf[] = "\r\n";

// ---------------------------------------------------------------------------------------------
// Cell and line forms of each format. The walks below own the order of cells and the handling
// of pixels outside the 16 colours; a format only says how a cell and a line end are written.

// Text forms precomputed once: every attribute's code, every colour's foreground sequence.
struct Codes {
    QByteArray ansiAttr[8][16];
    QByteArray pcbAttr[8][16];
    QByteArray ansiFg[16];
    QByteArray basCell[16][16];   // paired BASIC cell line by (upper, lower) number, rows 3 to 6
    QByteArray basSame[16];       // row 2: "Color L,0 : Print " + block
    Codes()
    {
        for (int b = 0; b < 8; ++b)
            for (int f = 0; f < 16; ++f) {
                ansiAttr[b][f] = ansi_attribute_sequence({b, f});
                pcbAttr[b][f] = pcboard_code({b, f});
            }
        for (int c = 0; c < 16; ++c) {
            ansiFg[c] = ansi_foreground_sequence(c);
            basSame[c] = "Color " + QByteArray::number(c) + ",0 : Print \"\xDB\";\r\n";
            for (int l = 0; l < 16; ++l) {
                // Rows 3 to 6 always read "Color foreground,background". They also serve equal
                // numbers from different pixel values (a pixel outside the 16 colours took the
                // previous cell's number): both normal is row 5, both bright row 6.
                PairedCell cell = pair_cell(c, l, PairVariant::Basic);
                if (c == l)
                    cell = {{is_bright(c) ? c - 8 : c, c}, GlyphLower, false};
                basCell[c][l] = "Color " + QByteArray::number(cell.attribute.foreground) + ","
                                + QByteArray::number(cell.attribute.background) + ": Print \""
                                + char(cell.glyph) + "\";\r\n";
            }
        }
    }
};

const Codes &codes()
{
    static const Codes c;
    return c;
}

constexpr char kBasHead[] = "Disp_Icon1\r\nSub Disp_Icon1\r\nCLS\r\n";
constexpr char kBasBlack[] = "Color 7,0: Print \" \";\r\n";
constexpr char kBasLineEnd[] = "Color 7,0: Print \"\"\r\n";
constexpr char kBasTail[] = "End Sub\r\n";

inline const QRgb *row(const Canvas &canvas, int y)
{
    return reinterpret_cast<const QRgb *>(canvas.image().constScanLine(y));
}

// ---------------------------------------------------------------------------------------------
// Paired walk: 23 lines of 78 cells, upper pixel (x, y) over lower pixel (x, y + 1).

// ANSI and PCBoard: an attribute code at the start of each line and wherever it changes;
// the first pixel outside the 16 colours ends the file where it stands.
template <typename CodeOf>
void writePairedCoded(const Canvas &canvas, ExportResult &out, CodeOf codeOf, const char *closing)
{
    QByteArray &bytes = out.bytes;
    bytes.reserve(20000);
    bool lineStart = true;
    CellAttribute previous;
    const auto invalid = walk_paired(
        canvas,
        [&](int u, int l) {
            const PairedCell cell = pair_cell(u, l, PairVariant::Paired);
            out.downgrades += cell.downgraded;
            if (lineStart || !(cell.attribute == previous)) bytes += codeOf(cell.attribute);
            bytes += char(cell.glyph);
            previous = cell.attribute;
            lineStart = false;
        },
        [&](int y) {
            if (y == Canvas::ExportHeight - 2) {
                bytes += closing;
                bytes += kCrLf;
            }
            bytes += kCrLf;
            lineStart = true;
        });
    if (invalid) {
        out.invalidColor = true;
        out.invalidAt = *invalid;
    }
}

// BASIC: one line per cell; a pixel outside the 16 colours keeps the previous cell's number
// for its half. The previous numbers belong to the whole run and carry across line ends.
void writePairedBasic(const Canvas &canvas, ExportResult &out)
{
    const Codes &c = codes();
    QByteArray &bytes = out.bytes;
    bytes.reserve(46000);
    bytes += kBasHead;
    int u = 0, l = 0;
    for (int y = 0; y < Canvas::ExportHeight; y += 2) {
        const QRgb *upper = row(canvas, y), *lower = row(canvas, y + 1);
        for (int x = 0; x < Canvas::ExportWidth; ++x) {
            const QRgb up = upper[x] & 0xFFFFFFu, lo = lower[x] & 0xFFFFFFu;
            if (const int n = console_color_of_rgb(up); n != kInvalidColor) u = n;
            if (const int n = console_color_of_rgb(lo); n != kInvalidColor) l = n;
            // Rows 1 and 2 compare the pixel values themselves, rows 3 to 6 the numbers.
            if (up == 0 && lo == 0) bytes += kBasBlack;
            else if (up == lo) bytes += c.basSame[l];
            else bytes += c.basCell[u][l];
        }
        bytes += kBasLineEnd;
    }
    bytes += kBasTail;
}

// ---------------------------------------------------------------------------------------------
// One pixel per cell: 46 lines of 78 full blocks. A colour code is written when it differs
// from the last one written anywhere in the file (the comparison runs across line ends); a
// pixel outside the 16 colours is a bare block in the colour set before it.

template <typename CodeOf>
void writeSingleCoded(const Canvas &canvas, ExportResult &out, CodeOf codeOf)
{
    QByteArray &bytes = out.bytes;
    bytes.reserve(30000);
    int last = kInvalidColor;
    for (int y = 0; y < Canvas::ExportHeight; ++y) {
        const QRgb *line = row(canvas, y);
        for (int x = 0; x < Canvas::ExportWidth; ++x) {
            const int n = console_color_of_rgb(line[x]);
            if (n != kInvalidColor && n != last) {
                bytes += codeOf(n);
                last = n;
            }
            bytes += char(GlyphFull);
        }
        bytes += kCrLf;
    }
}

// BASIC, one pixel per cell: every cell is a full block in the row 2 form
// ("Color N,0 : Print" + block), every pixel row ends with the line-end line.
void writeSingleBasic(const Canvas &canvas, ExportResult &out)
{
    const Codes &c = codes();
    QByteArray &bytes = out.bytes;
    bytes.reserve(90000);
    bytes += kBasHead;
    int n = 0;
    for (int y = 0; y < Canvas::ExportHeight; ++y) {
        const QRgb *line = row(canvas, y);
        for (int x = 0; x < Canvas::ExportWidth; ++x) {
            if (const int m = console_color_of_rgb(line[x]); m != kInvalidColor) n = m;
            bytes += c.basSame[n];
        }
        bytes += kBasLineEnd;
    }
    bytes += kBasTail;
}

} // namespace

std::span<const ExportFormatInfo> export_formats()
{
    return kFormats;
}

const ExportFormatInfo &export_format_info(ExportFormat format)
{
    return *std::find_if(std::begin(kFormats), std::end(kFormats),
                         [format](const ExportFormatInfo &i) { return i.format == format; });
}

const ExportFormatInfo *export_format_by_cli_name(QByteArrayView name)
{
    for (const auto &info : kFormats)
        if (name == info.cliName) return &info;
    return nullptr;
}

ExportResult write_export(ExportFormat format, const Canvas &canvas)
{
    const Codes &c = codes();
    ExportResult out;
    switch (format) {
    case ExportFormat::Ansi46:
        writeSingleCoded(canvas, out, [&](int n) -> const QByteArray & { return c.ansiFg[n]; });
        break;
    case ExportFormat::Pcb46:
        writeSingleCoded(canvas, out, [&](int n) -> const QByteArray & { return c.pcbAttr[0][n]; });
        break;
    case ExportFormat::Bas46:
        writeSingleBasic(canvas, out);
        break;
    case ExportFormat::Ansi23:
        writePairedCoded(canvas, out, [&](CellAttribute a) -> const QByteArray & {
            return c.ansiAttr[a.background][a.foreground]; }, "\x1b[0;37;40m");
        break;
    case ExportFormat::Pcb23:
        writePairedCoded(canvas, out, [&](CellAttribute a) -> const QByteArray & {
            return c.pcbAttr[a.background][a.foreground]; }, "@X07");
        break;
    case ExportFormat::Bas23:
        writePairedBasic(canvas, out);
        break;
    }
    return out;
}

} // namespace kpx
