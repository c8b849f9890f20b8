// SPDX-License-Identifier: MIT
#include "core/export/writers.h"

#include "core/console/consoletables.h"
#include "core/export/pairedwalk.h"

#include <algorithm>
#include <cstring>

namespace kpx {

namespace {

constexpr char kInvalidFilename[] = "Invalid filename.";

// The ANSi screens tell a viewer to draw square pixels with an 8-pixel font (a 9-pixel one
// would widen every pixel); PCBoard files have no such flags or font name in SAUCE.
constexpr std::uint8_t kAnsiFlags = console::kSauceLetterSpacing8 | console::kSauceSquarePixels;

constexpr ExportFormatInfo kFormats[] = {
    {ExportFormat::Ansi46, "ans46", "mnuANS46", "&ANSi [46 line no loss]",
     "Output to ANSI Code [46 line no loss]", ".ANS", "ANSviewer", "THEDRAW.EXE", "Null filename?", false, false, false,
     false, SauceUse::OnRequest, console::kSauceAnsi, kAnsiFlags, "IBM VGA50"},
    {ExportFormat::Ansi23, "ans23", "mnuANS23", "A&NSi [paired pixel 23 line]",
     "Output to ANSI Code [23 line]", ".ANS", "ANSviewer", "THEDRAW.EXE", kInvalidFilename, true, true, true,
     true, SauceUse::OnRequest, console::kSauceAnsi, kAnsiFlags, "IBM VGA"},
    {ExportFormat::Ice23, "ice23", "mnuICE23", "ANSi [&iCE colour 23 line]",
     "Output to ANSI Code [iCE colour 23 line]", ".ANS", "ANSviewer", "THEDRAW.EXE", kInvalidFilename, true, true, false,
     false, SauceUse::Always, console::kSauceAnsi, kAnsiFlags | console::kSauceNonBlink, "IBM VGA"},
    {ExportFormat::Bas46, "bas46", "mnuBAS46", "&Visual Basic for DOS Module/Sub... [46 line no loss]",
     "Output to DOS Basic Subroutine [46 line no loss]", ".BAS", "BASviewer", "VBDOS.EXE", nullptr, false, false, false,
     false, SauceUse::Never, 0, 0, ""},
    {ExportFormat::Bas23, "bas23", "mnuBAS23", "Visual &Basic for DOS Module/Sub... [paired pixel 23 line]",
     "Output to DOS Basic Subroutine", ".BAS", "BASviewer", "VBDOS.EXE", nullptr, true, false, false,
     true, SauceUse::Never, 0, 0, ""},
    {ExportFormat::Pcb46, "pcb46", "mnuPCB46", "P&CBoard @X Codes... [46 line no loss]",
     "Output to PCBoard @X Codes [46 line no loss]", ".PCB", "PCBviewer", "PCBEDIT.EXE", kInvalidFilename, false, false, false,
     false, SauceUse::OnRequest, console::kSaucePcBoard, 0, ""},
    {ExportFormat::Pcb23, "pcb23", "mnuPCB23", "&PCBoard @X Codes... [paired pixel 23 line]",
     "Output to PCBoard @X Codes", ".PCB", "PCBviewer", "PCBEDIT.EXE", kInvalidFilename, true, true, true,
     true, SauceUse::OnRequest, console::kSaucePcBoard, 0, ""},
};

// ---------------------------------------------------------------------------------------------
// Output: the file is at most ~90 KB, so the writers fill a buffer sized for the worst case
// through a cursor and cut it to length at the end.

struct Text {
    char s[31];
    unsigned char n = 0;
    Text() = default;
    explicit Text(const QByteArray &b) : n(static_cast<unsigned char>(b.size())) { std::memcpy(s, b.constData(), n); }
};

class Out {
public:
    Out(QByteArray &bytes, qsizetype worstCase) : m_bytes(bytes)
    {
        m_bytes.resize(worstCase);
        m_begin = m_cursor = m_bytes.data();
    }
    ~Out() { m_bytes.truncate(m_cursor - m_begin); }
    void put(const Text &t) { std::memcpy(m_cursor, t.s, sizeof t.s); m_cursor += t.n; }
    void put(char c) { *m_cursor++ = c; }
    template <std::size_t N> void put(const char (&literal)[N])
    {
        std::memcpy(m_cursor, literal, N - 1);
        m_cursor += N - 1;
    }

private:
    QByteArray &m_bytes;
    char *m_begin;
    char *m_cursor;
};

// Worst cases: a code before every cell; the longest BASIC line for every cell. The memcpy of a
// whole Text may run up to 30 bytes past the last code, hence the slack.
constexpr qsizetype kSlack = 32;
constexpr qsizetype kCells46 = Canvas::ExportWidth * Canvas::ExportHeight;
constexpr qsizetype kCells23 = kCells46 / 2;

// ---------------------------------------------------------------------------------------------
// Cell and line forms of each format, precomputed once. The walks below own the order of the
// cells and the handling of pixels outside the 16 colours; a format only says how a cell and a
// line end are written.

struct Codes {
    PairedCell paired[16][16];    // the paired cell of every (upper, lower) pair
    Text ansiAttr[8][16];
    PairedCell ice[16][16];       // the iCE cell of every (upper, lower) pair
    Text iceAttr[16][16];
    Text pcbAttr[8][16];
    Text ansiFg[16];
    Text basCell[16][16];         // paired BASIC cell line by (upper, lower) number, rows 3 to 6
    Text basSame[16];             // row 2: "Color L,0 : Print " and a block
    Codes()
    {
        for (int b = 0; b < 8; ++b)
            for (int f = 0; f < 16; ++f) {
                ansiAttr[b][f] = Text(ansi_attribute_sequence({b, f}));
                pcbAttr[b][f] = Text(pcboard_code({b, f}));
            }
        for (int b = 0; b < 16; ++b)
            for (int f = 0; f < 16; ++f) iceAttr[b][f] = Text(ansi_ice_sequence({b, f}));
        for (int c = 0; c < 16; ++c) {
            ansiFg[c] = Text(ansi_foreground_sequence(c));
            basSame[c] = Text("Color " + QByteArray::number(c) + ",0 : Print \"\xDB\";\r\n");
            for (int l = 0; l < 16; ++l) {
                paired[c][l] = pair_cell(c, l, PairVariant::Paired);
                ice[c][l] = pair_cell(c, l, PairVariant::Ice);
                // Rows 3 to 6 always read "Color foreground,background". They also serve equal
                // numbers from different pixel values (a pixel outside the 16 colours took the
                // previous cell's number): both normal is row 5, both bright row 6.
                PairedCell cell = pair_cell(c, l, PairVariant::Basic);
                if (c == l)
                    cell = {{is_bright(c) ? c - 8 : c, c}, GlyphLower, false};
                basCell[c][l] = Text("Color " + QByteArray::number(cell.attribute.foreground) + ","
                                     + QByteArray::number(cell.attribute.background) + ": Print \""
                                     + char(cell.glyph) + "\";\r\n");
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
// 46 rows of pixels need the 50-line text mode; a 25-line screen would scroll them away.
constexpr char kBas46Head[] = "Disp_Icon1\r\nSub Disp_Icon1\r\nWidth 80, 50\r\nCLS\r\n";
constexpr char kBasBlack[] = "Color 7,0: Print \" \";\r\n";
constexpr char kBasLineEnd[] = "Color 7,0: Print \"\"\r\n";
constexpr char kBasTail[] = "End Sub\r\n";

inline const QRgb *row(const Canvas &canvas, int y)
{
    return reinterpret_cast<const QRgb *>(canvas.image().constScanLine(y));
}

// ---------------------------------------------------------------------------------------------
// Paired cells: 23 lines of 78 cells, upper pixel (x, y) over lower pixel (x, y + 1).

// ANSI and PCBoard: an attribute code at the start of each line and wherever it changes;
// the first pixel outside the 16 colours ends the file where it stands.
template <int Backgrounds>
void writePairedCoded(const Canvas &canvas, ExportResult &result, const PairedCell (&cells)[16][16],
                      const Text (&code)[Backgrounds][16], const Text &closing)
{
    Out out(result.bytes, kCells23 * (16 + 1) + 23 * 2 + 12 + kSlack);
    bool lineStart = true;
    CellAttribute previous;
    const auto invalid = walk_paired(
        canvas,
        [&](int u, int l) {
            const PairedCell &cell = cells[u][l];
            result.downgrades += cell.downgraded;
            if (lineStart || !(cell.attribute == previous))
                out.put(code[cell.attribute.background][cell.attribute.foreground]);
            out.put(char(cell.glyph));
            previous = cell.attribute;
            lineStart = false;
        },
        [&](int y) {
            if (y == Canvas::ExportHeight - 2) {
                out.put(closing);
                out.put("\r\n");
            }
            out.put("\r\n");
            lineStart = true;
        });
    if (invalid) {
        result.invalidColor = true;
        result.invalidAt = *invalid;
    }
}

// BASIC: one line per cell; a pixel outside the 16 colours keeps the previous cell's number
// for its half. The previous numbers belong to the whole run and carry across line ends.
void writePairedBasic(const Canvas &canvas, ExportResult &result)
{
    const Codes &c = codes();
    Out out(result.bytes, 64 + kCells23 * 25 + 23 * 21 + kSlack);
    out.put(kBasHead);
    int u = 0, l = 0;
    for (int y = 0; y < Canvas::ExportHeight; y += 2) {
        const QRgb *upper = row(canvas, y), *lower = row(canvas, y + 1);
        for (int x = 0; x < Canvas::ExportWidth; ++x) {
            const QRgb up = upper[x] & 0xFFFFFFu, lo = lower[x] & 0xFFFFFFu;
            if (const int n = console_color_of_rgb(up); n != kInvalidColor) u = n;
            if (const int n = console_color_of_rgb(lo); n != kInvalidColor) l = n;
            // Rows 1 and 2 compare the pixel values themselves, rows 3 to 6 the numbers.
            if (up == 0 && lo == 0) out.put(kBasBlack);
            else if (up == lo) out.put(c.basSame[l]);
            else out.put(c.basCell[u][l]);
        }
        out.put(kBasLineEnd);
    }
    out.put(kBasTail);
}

// ---------------------------------------------------------------------------------------------
// One pixel per cell: 46 lines of 78 full blocks. A colour code is written when it differs
// from the last one written anywhere in the file (the comparison runs across line ends); a
// pixel outside the 16 colours is a bare block in the colour set before it.

void writeSingleCoded(const Canvas &canvas, ExportResult &result, const Text (&code)[16])
{
    Out out(result.bytes, kCells46 * (7 + 1) + 46 * 2 + kSlack);
    int last = kInvalidColor;
    for (int y = 0; y < Canvas::ExportHeight; ++y) {
        const QRgb *line = row(canvas, y);
        for (int x = 0; x < Canvas::ExportWidth; ++x) {
            const int n = console_color_of_rgb(line[x]);
            if (n != kInvalidColor && n != last) {
                out.put(code[n]);
                last = n;
            }
            out.put(char(GlyphFull));
        }
        out.put("\r\n");
    }
}

// BASIC, one pixel per cell: every cell is a full block in the row 2 form
// ("Color N,0 : Print" and a block), every pixel row ends with the line-end line.
void writeSingleBasic(const Canvas &canvas, ExportResult &result)
{
    const Codes &c = codes();
    Out out(result.bytes, 64 + kCells46 * 25 + 46 * 21 + kSlack);
    out.put(kBas46Head);
    int n = 0;
    for (int y = 0; y < Canvas::ExportHeight; ++y) {
        const QRgb *line = row(canvas, y);
        for (int x = 0; x < Canvas::ExportWidth; ++x) {
            if (const int m = console_color_of_rgb(line[x]); m != kInvalidColor) n = m;
            out.put(c.basSame[n]);
        }
        out.put(kBasLineEnd);
    }
    out.put(kBasTail);
}

// ---------------------------------------------------------------------------------------------
// UTF-8 for a terminal: paired cells without the downgrade.

// The SGR parameter of a console colour as foreground (30-37, 90-97) or background (40-47,
// 100-107).
int sgr_color(int color, bool background)
{
    // The console-to-ANSI order table is its own inverse.
    return (is_bright(color) ? 90 : 30) + (background ? 10 : 0) + console::kAnsiToConsole[color & 7];
}

} // namespace

ExportResult write_utf8_screen(const Canvas &canvas)
{
    ExportResult result;
    QByteArray &out = result.bytes;
    static constexpr char kSpace[] = " ", kFull[] = "\xE2\x96\x88", kLower[] = "\xE2\x96\x84",
                          kUpper[] = "\xE2\x96\x80";   // U+2588, U+2584, U+2580
    out.reserve(64 * 1024);
    int fg = -1, bg = -1;   // what the terminal has; -1 after a reset
    auto line_end = [&](int) {
        out += "\x1b[0m\n";
        fg = bg = -1;
    };
    const auto invalid = walk_paired(
        canvas,
        [&](int u, int l) {
            // Glyph and the colours it needs (-1: not needed).
            const char *glyph;
            int wantFg = -1, wantBg = -1;
            if (u == 0 && l == 0) { glyph = kSpace; wantBg = 0; }
            else if (u == l) { glyph = kFull; wantFg = u; }
            else if (is_bright(u) && !is_bright(l)) { glyph = kUpper; wantFg = u; wantBg = l; }
            else { glyph = kLower; wantFg = l; wantBg = u; }
            QByteArray params;
            if (wantFg >= 0 && wantFg != fg) params += QByteArray::number(sgr_color(wantFg, false));
            if (wantBg >= 0 && wantBg != bg) {
                if (!params.isEmpty()) params += ';';
                params += QByteArray::number(sgr_color(wantBg, true));
            }
            if (!params.isEmpty()) out += "\x1b[" + params + 'm';
            if (wantFg >= 0) fg = wantFg;
            if (wantBg >= 0) bg = wantBg;
            out += glyph;
        },
        line_end);
    if (invalid) {
        // Stopped like the paired exports; the terminal still gets its colours back.
        result.invalidColor = true;
        result.invalidAt = *invalid;
        if (!out.isEmpty() && !out.endsWith('\n')) line_end(0);
    }
    return result;
}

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
    ExportResult result;
    switch (format) {
    case ExportFormat::Ansi46: writeSingleCoded(canvas, result, c.ansiFg); break;
    case ExportFormat::Pcb46: writeSingleCoded(canvas, result, c.pcbAttr[0]); break;
    case ExportFormat::Bas46: writeSingleBasic(canvas, result); break;
    case ExportFormat::Ansi23: writePairedCoded(canvas, result, c.paired, c.ansiAttr, Text(QByteArray("\x1b[0;37;40m"))); break;
    case ExportFormat::Ice23: writePairedCoded(canvas, result, c.ice, c.iceAttr, Text(QByteArray("\x1b[0;37;40m"))); break;
    case ExportFormat::Pcb23: writePairedCoded(canvas, result, c.paired, c.pcbAttr, Text(QByteArray("@X07"))); break;
    case ExportFormat::Bas23: writePairedBasic(canvas, result); break;
    }
    return result;
}

std::optional<console::SauceRecord> export_sauce(const ExportFormatInfo &format, const ExportOptions &options)
{
    if (format.sauce == SauceUse::Never || (format.sauce == SauceUse::OnRequest && !options.sauce)) return std::nullopt;
    console::SauceRecord record;
    record.tags = options.tags;
    record.date = options.date;
    record.dataType = console::kSauceCharacter;
    record.fileType = format.sauceFileType;
    record.tinfo[0] = console::kColumns;
    record.tinfo[1] = format.paired ? Canvas::ExportHeight / 2 : Canvas::ExportHeight;
    record.flags = format.sauceFlags;
    record.fontName = format.sauceFont;
    return record;
}

ExportResult export_file(ExportFormat format, const Canvas &canvas, const ExportOptions &options)
{
    ExportResult result = write_export(format, canvas);
    if (result.invalidColor) return result;
    if (const auto record = export_sauce(export_format_info(format), options))
        result.bytes = console::with_sauce(result.bytes, *record);
    return result;
}

} // namespace kpx
