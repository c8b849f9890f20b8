// SPDX-License-Identifier: MIT
#include "core/console/consolefont.h"

#include "core/color/consolecolor.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>

#include <zlib.h>

#include <bitset>

namespace kpx::console {

namespace {

// Builds a table of 256 glyph bitmaps and paints text screens with it. The bytes of a font file
// pass through gunzip() if compressed, then parse_psf(), and fillFromPsf() copies the glyphs that
// code page 437 needs. Font::system() starts from the drawn() glyphs, lets each file replace those
// that no earlier file had, and sets the block glyphs last, so that no file can alter them. A Psf
// only views the bytes it was parsed from, so they must outlive it.
constexpr qsizetype kMaxFontFileSize = 1024 * 1024;

// The bytes of a gzip file, or nothing when they do not inflate within the size limit.
std::optional<QByteArray> gunzip(QByteArrayView packed)
{
    z_stream s{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    QByteArray out(kMaxFontFileSize, Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    s.avail_in = uInt(packed.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    // All input and the whole output buffer are offered at once, so anything but Z_STREAM_END
    // means damaged or truncated data, or more than the buffer holds. inflateEnd() runs before
    // that check, so the state is freed on failure too.
    const int rc = inflate(&s, Z_FINISH);
    const qsizetype produced = out.size() - s.avail_out;
    inflateEnd(&s);
    if (rc != Z_STREAM_END) return std::nullopt;
    out.truncate(produced);
    return out;
}

quint32 le32(QByteArrayView b, qsizetype at)
{
    // Each byte passes through quint8 first: a plain char of 0x80 or more can be negative, and its
    // sign bits would spill into the higher bytes. The caller must make sure that four bytes exist
    // at this offset.
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
         | quint32(quint8(b[at + 3])) << 24;
}

// The glyphs and the Unicode table of a PSF file.
struct Psf {
    QByteArrayView glyphs;           // count * 16 bytes
    int count = 0;
    QHash<char32_t, int> unicode;    // empty when the file has no table
};

std::optional<Psf> parse_psf(QByteArrayView b)
{
    Psf psf;
    qsizetype table = -1;
    bool utf8 = false;
    if (b.size() >= 4 && quint8(b[0]) == 0x36 && quint8(b[1]) == 0x04) {
        const int mode = quint8(b[2]), height = quint8(b[3]);
        if (height != kCellHeight) return std::nullopt;
        // The PSF 1 header has no glyph count, only this bit. With 256 glyphs the file needs at
        // least 4 + 256 * 16 = 4100 bytes.
        psf.count = (mode & 0x01) ? 512 : 256;
        if (b.size() < 4 + qsizetype(psf.count) * height) return std::nullopt;
        psf.glyphs = b.sliced(4, qsizetype(psf.count) * height);
        if (mode & 0x06) table = 4 + qsizetype(psf.count) * height;
    } else if (b.size() >= 32 && le32(b, 0) == 0x864AB572u) {
        const quint32 header = le32(b, 8), flags = le32(b, 12), count = le32(b, 16), size = le32(b, 20);
        const quint32 height = le32(b, 24), width = le32(b, 28);
        // These limits come before the size check: with count at most 65536 and size 16, the glyph
        // data is at most 1 MiB.
        if (width != 8 || height != kCellHeight || size != kCellHeight || count == 0 || count > 65536) return std::nullopt;
        if (header < 32 || qsizetype(header) + qsizetype(count) * size > b.size()) return std::nullopt;
        psf.count = int(count);
        psf.glyphs = b.sliced(header, qsizetype(count) * size);
        if (flags & 1) table = header + qsizetype(count) * size;
        utf8 = true;
    } else {
        return std::nullopt;
    }
    if (table < 0) return psf;

    // The table: for each glyph its code points, then a terminator (PSF 1: 0xFFFF in 16-bit
    // units; PSF 2: 0xFF after UTF-8). What follows a sequence mark (0xFFFE, 0xFE) up to the
    // terminator names combined characters and is not needed here.
    int glyph = 0;
    bool inSequence = false;
    qsizetype i = table;
    // A table that breaks off early is no error: the entries read so far are kept.
    while (glyph < psf.count && i < b.size()) {
        char32_t cp;
        if (!utf8) {
            if (i + 1 >= b.size()) break;
            cp = quint8(b[i]) | quint8(b[i + 1]) << 8;
            i += 2;
            if (cp == 0xFFFF) { ++glyph; inSequence = false; continue; }
            if (cp == 0xFFFE) { inSequence = true; continue; }
        } else {
            const quint8 lead = quint8(b[i]);
            if (lead == 0xFF) { ++glyph; ++i; inSequence = false; continue; }
            if (lead == 0xFE) { inSequence = true; ++i; continue; }
            // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For
            // E2 96 88, extra is 2 and the mask 0x0F, so cp runs 0x02, 0x96, 0x2588.
            const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            cp = extra ? lead & (0x3F >> extra) : lead;
            if (i + extra >= b.size()) break;
            for (int k = 1; k <= extra; ++k) cp = cp << 6 | (quint8(b[i + k]) & 0x3F);
            i += 1 + extra;
        }
        // When several glyphs list the same code point, the first one wins.
        if (!inSequence && !psf.unicode.contains(cp)) psf.unicode.insert(cp, glyph);
    }
    return psf;
}

} // namespace

void Font::setBlockGlyphs()
{
    // The top row is included and the bottom row is not: top 8 and bottom 16 would fill rows 8 to
    // 15.
    for (const BlockGlyph &block : kBlockGlyphs)
        for (int row = 0; row < kCellHeight; ++row)
            m_glyphs[block.byte][row] = row >= block.top && row < block.bottom ? block.rowBits : 0;
    m_glyphs[0x00] = {};
    m_glyphs[0xFF] = {};   // the no-break space
}

std::optional<Font> Font::fromPsf(QByteArrayView bytes)
{
    // The glyphs start out empty, so a character that the file lacks stays blank here instead of
    // falling back to a drawn one.
    Font font;
    std::bitset<256> found;
    if (!font.fillFromPsf(bytes, found)) return std::nullopt;
    font.setBlockGlyphs();
    return font;
}

bool Font::fillFromPsf(QByteArrayView bytes, std::bitset<256> &found)
{
    // Declared outside the block because bytes, and through it the parsed glyphs, will point into
    // this buffer until the function returns.
    std::optional<QByteArray> inflated;
    if (bytes.size() >= 2 && quint8(bytes[0]) == 0x1F && quint8(bytes[1]) == 0x8B) {
        inflated = gunzip(bytes);
        if (!inflated) return false;
        bytes = *inflated;
    }
    const std::optional<Psf> psf = parse_psf(bytes);
    if (!psf) return false;

    for (int ch = 0; ch < 256; ++ch) {
        // Glyphs from an earlier file are kept, which gives the order of the files its meaning.
        if (found[ch]) continue;
        int index = ch;
        if (!psf->unicode.isEmpty()) {
            // With a table, a character it does not list gives -1 and is skipped, leaving the
            // glyph and its found bit as they were.
            index = psf->unicode.value(kCp437[ch], -1);
            // Older fonts list the two pointers as the triangles U+25B6 and U+25C0.
            if (index < 0 && kCp437[ch] == 0x25BA) index = psf->unicode.value(0x25B6, -1);
            if (index < 0 && kCp437[ch] == 0x25C4) index = psf->unicode.value(0x25C0, -1);
        }
        if (index < 0 || index >= psf->count) continue;
        for (int row = 0; row < kCellHeight; ++row)
            m_glyphs[ch][row] = quint8(psf->glyphs[qsizetype(index) * kCellHeight + row]);
        found[ch] = true;
    }
    return true;
}

Font Font::drawn()
{
    Font font;
    font.m_source = QStringLiteral("drawn");
    // Outline fonts need the application's font database.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFont face(QStringLiteral("DejaVu Sans Mono"));
        face.setStyleHint(QFont::Monospace);
        face.setPixelSize(13);
        QImage cell(kCellWidth, kCellHeight, QImage::Format_Grayscale8);
        for (int ch = 0x01; ch < 0x100; ++ch) {
            cell.fill(0);
            QPainter p(&cell);
            p.setFont(face);
            p.setPen(Qt::white);
            p.drawText(QRect(0, 0, kCellWidth, kCellHeight), Qt::AlignCenter, QString(QChar(kCp437[ch])));
            p.end();
            for (int row = 0; row < kCellHeight; ++row) {
                const uchar *line = cell.constScanLine(row);
                std::uint8_t bits = 0;
                // A pixel counts as set from grey level 112 of 255; x = 0 goes to bit 7, the
                // leftmost.
                for (int x = 0; x < kCellWidth; ++x)
                    if (line[x] >= 112) bits |= 0x80 >> x;
                font.m_glyphs[ch][row] = bits;
            }
        }
    }
    font.setBlockGlyphs();
    return font;
}

const Font &Font::system()
{
    // Built on the first call and then kept, so a later change of KPX_CONSOLE_FONT has no effect.
    static const Font font = [] {
        // KPX_CONSOLE_FONT names a font file to use instead, or "drawn". Otherwise each glyph
        // comes from the first of the system's VGA fonts that has it: none of them has all of
        // code page 437.
        QStringList paths;
        if (const QString chosen = qEnvironmentVariable("KPX_CONSOLE_FONT"); !chosen.isEmpty()) {
            paths << chosen;
        } else {
            for (const char *dir : {"/usr/share/consolefonts/", "/usr/share/kbd/consolefonts/", "/usr/lib/kbd/consolefonts/"})
                for (const char *name : {"default8x16.psfu.gz", "FullGreek-VGA16.psf.gz", "Uni2-VGA16.psf.gz",
                                         "Uni1-VGA16.psf.gz", "Lat15-VGA16.psf.gz"})
                    paths << QString::fromLatin1(dir) + QString::fromLatin1(name);
        }
        Font font = drawn();
        std::bitset<256> found;
        QStringList used;
        for (const QString &path : paths) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            // Comparing the counts keeps a file that parses but adds no glyph out of the source
            // text.
            const auto before = found.count();
            if (font.fillFromPsf(f.read(kMaxFontFileSize), found) && found.count() > before) used << path;
            if (found.all()) break;
        }
        font.setBlockGlyphs();
        if (!used.isEmpty()) font.m_source = used.join(QLatin1Char(' '));
        return font;
    }();
    return font;
}

QImage render_screen(const Screen &screen, const Font &font, int zoom, int cellHeight)
{
    // Any height other than kHalfCellHeight falls back to the full 16 rows.
    cellHeight = cellHeight == kHalfCellHeight ? kHalfCellHeight : kCellHeight;
    const int lines = std::max(1, screen.lines());
    QImage image(screen.columns() * kCellWidth, lines * cellHeight, QImage::Format_RGB32);
    QRgb colors[16];
    for (int n = 0; n < 16; ++n) colors[n] = console_rgb(n);
    for (int y = 0; y < lines; ++y)
        for (int row = 0; row < cellHeight; ++row) {
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y * cellHeight + row));
            // At height 8 rows 0 to 7 read glyph rows 0, 2, ... 14; at height 16 the row is
            // unchanged.
            const int glyphRow = row * kCellHeight / cellHeight;
            for (int x = 0; x < screen.columns(); ++x) {
                const Cell cell = screen.at(x, y);
                const std::uint8_t bits = font.glyph(cell.ch)[glyphRow];
                for (int px = 0; px < kCellWidth; ++px)
                    *out++ = colors[(bits & (0x80 >> px)) ? cell.fg & 15 : cell.bg & 15];
            }
        }
    zoom = std::clamp(zoom, 1, 8);
    if (zoom == 1) return image;
    // The fast transformation repeats pixels without smoothing, so no colours beyond the 16
    // appear.
    return image.scaled(image.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace kpx::console
