// SPDX-License-Identifier: MIT
#include "core/imaging/reader/decodepicture.h"

#include "core/imaging/fit.h"
#include "core/imaging/reader/directdecode.h"
#include "core/imaging/reader/svgclean.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

namespace kpx {

namespace {

// A JPEG larger than this many pixels that is wanted fitted is decoded at an eighth, a quarter
// or half of its size (libjpeg's scaled decoding), never smaller than four times the fitted
// size, before it is averaged down.
constexpr qint64 kScaledDecodePixels = 4ll * 1024 * 1024;

// ---------------------------------------------------------------------------------------------
// What Qt's decoders say while they work (libpng's "Read Error", libjpeg's "Premature end of
// JPEG file") goes to Qt's message channel and from there to standard error, beside our own
// message. While a picture is decoded, those lines are collected instead, and the reason of a
// failure names them. Messages of other threads pass on unchanged.

thread_local QStringList *t_decoderLines = nullptr;
QtMessageHandler g_passOn = nullptr;

void collect_decoder_message(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (t_decoderLines && type != QtFatalMsg) {
        QString line = text.trimmed();
        for (const QLatin1String prefix : {QLatin1String("libpng error: "), QLatin1String("libpng warning: ")})
            if (line.startsWith(prefix)) line.remove(0, prefix.size());
        if (!line.isEmpty() && !t_decoderLines->contains(line)) t_decoderLines->append(line);
        return;
    }
    if (g_passOn) g_passOn(type, context, text);
}

class DecoderMessages {
public:
    DecoderMessages() : m_outer(t_decoderLines)
    {
        static std::once_flag installed;
        std::call_once(installed, [] { g_passOn = qInstallMessageHandler(collect_decoder_message); });
        t_decoderLines = &m_lines;
    }
    ~DecoderMessages() { t_decoderLines = m_outer; }
    DecoderMessages(const DecoderMessages &) = delete;
    DecoderMessages &operator=(const DecoderMessages &) = delete;

    // "reason: what the decoder said", or the reason alone.
    QString explain(const QString &reason) const
    {
        return m_lines.isEmpty() ? reason : reason + QStringLiteral(": ") + m_lines.join(QStringLiteral("; "));
    }

private:
    QStringList m_lines;
    QStringList *m_outer;
};

struct BudgetGuard {
    int previous;
    BudgetGuard() : previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(int(kPictureByteBudget / (1024 * 1024)));
    }
    ~BudgetGuard() { QImageReader::setAllocationLimit(previous); }
};

bool fits_budget(QSize size, QImage::Format format = QImage::Format_ARGB32)
{
    return !size.isValid() || decoded_bytes(size.width(), size.height(), format) <= kPictureByteBudget;
}

QString too_large(QSize size)
{
    return QStringLiteral("The picture is too large (%1 x %2 pixels).").arg(size.width()).arg(size.height());
}

LoadedPicture failure(const QString &message) { return Error{ErrorKind::OpenPicture, {}, message}; }

// Little- and big-endian numbers inside a header already read.
quint32 get_le32(const QByteArray &d, qsizetype at)
{
    return quint32(uchar(d[at])) | quint32(uchar(d[at + 1])) << 8 | quint32(uchar(d[at + 2])) << 16
           | quint32(uchar(d[at + 3])) << 24;
}
quint16 get_le16(const QByteArray &d, qsizetype at) { return quint16(uchar(d[at]) | uchar(d[at + 1]) << 8); }
quint32 get_be32(const QByteArray &d, qsizetype at)
{
    return quint32(uchar(d[at])) << 24 | quint32(uchar(d[at + 1])) << 16 | quint32(uchar(d[at + 2])) << 8
           | quint32(uchar(d[at + 3]));
}

// Reads `length` bytes at `offset` from the start of the picture, leaving the device where it
// was for the decoder; fewer bytes where the file ends sooner.
QByteArray peek_at(QIODevice *device, qint64 start, qint64 offset, qint64 length)
{
    const qint64 was = device->pos();
    QByteArray bytes;
    if (device->seek(start + offset)) bytes = device->read(length);
    device->seek(was);
    return bytes;
}

// What an icon image will decode to, from its directory entry and its own header: a PNG
// image has the size its header gives, whatever the directory claims; a bitmap image is read
// at the directory's size (its header's where the directory says 0, meaning 256), at most
// 256 x 256. Colours are counted for palette images.
struct IconImage {
    QSize size;          // invalid when the image cannot be read
    int colors = 0;      // 0: not a palette image of 4 to 256 colours (two-colour ones neither)
};

IconImage icon_image(const QByteArray &entry, const QByteArray &head)
{
    IconImage image;
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    if (head.startsWith(pngSignature)) {
        // The first chunk of a PNG is IHDR: width, height, bit depth, colour type.
        if (head.size() < 26 || head.mid(12, 4) != "IHDR") return image;
        const quint32 w = get_be32(head, 16), h = get_be32(head, 20);
        if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return image;
        image.size = QSize(int(w), int(h));
        if (uchar(head[25]) == 3 && uchar(head[24]) >= 2) image.colors = 1 << std::min(8, int(uchar(head[24])));
        return image;
    }
    // A bitmap info header, whose height counts the image and its transparency mask.
    if (head.size() < 40 || get_le32(head, 0) < 40) return image;
    const qint64 headerWidth = qint32(get_le32(head, 4)), headerHeight = qint32(get_le32(head, 8)) / 2;
    const qint64 w = uchar(entry[0]) ? uchar(entry[0]) : headerWidth;
    const qint64 h = uchar(entry[1]) ? uchar(entry[1]) : headerHeight;
    if (w <= 0 || h <= 0 || w > 256 || h > 256) return image;
    image.size = QSize(int(w), int(h));
    const int bits = get_le16(head, 14) ? get_le16(head, 14) : get_le16(entry, 6);
    const quint32 used = get_le32(head, 32);
    if (bits >= 2 && bits <= 8) image.colors = int(used > 0 && used < (1u << bits) ? used : 1u << bits);
    return image;
}

// Of a multi-image icon: the image nearest the standard 32 x 32, and of those the one with the
// fewest colours (a 16-colour icon keeps the console colours exact). The choice is made from
// the directory and each image's own header, without decoding any pixels; an image is judged
// by the size it will decode to (see icon_image), and one that cannot be read or whose size is
// beyond the picture budget (whatever the directory claims) is not a candidate. Only the first
// entries are looked at, so a directory claiming thousands of images costs nothing.
// Returns the index and the real size of the chosen image; an invalid size when none can be
// used (the first image is then left to the decoder, which gives the reason).
std::pair<int, QSize> choose_icon_image(QIODevice *device)
{
    if (!device || device->isSequential()) return {0, QSize()};
    const qint64 start = device->pos();
    const QByteArray directory = peek_at(device, start, 0, 6 + 16 * 64);
    if (directory.size() < 6) return {0, QSize()};
    const int count = std::min<int>(get_le16(directory, 4), int((directory.size() - 6) / 16));
    int best = -1, bestDistance = std::numeric_limits<int>::max(), bestColors = std::numeric_limits<int>::max();
    QSize bestSize, firstRefused;
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = directory.mid(6 + 16 * i, 16);
        const IconImage image = icon_image(entry, peek_at(device, start, get_le32(entry, 12), 40));
        if (!image.size.isValid()) continue;
        if (!fits_budget(image.size)) {
            if (!firstRefused.isValid()) firstRefused = image.size;
            continue;
        }
        const qint64 d = qint64(std::abs(qint64(image.size.width()) - 32)) + std::abs(qint64(image.size.height()) - 32);
        const int distance = int(std::min<qint64>(d, std::numeric_limits<int>::max() - 1));
        const int colors = image.colors > 0 ? image.colors : std::numeric_limits<int>::max();
        if (distance < bestDistance || (distance == bestDistance && colors < bestColors)) {
            best = i;
            bestDistance = distance;
            bestColors = colors;
            bestSize = image.size;
        }
    }
    if (best < 0) return {0, firstRefused};   // every usable entry too large, or none readable
    return {best, bestSize};
}

// A bitmap file whose pixel data ends before the rows its header describes: Qt's reader would
// fill the missing rows with black and call it a picture. Run-length bitmaps are measured by
// the data size their header gives.
bool bitmap_cut_short(QIODevice *device)
{
    if (!device || device->isSequential()) return false;
    const qint64 start = device->pos();
    const QByteArray head = peek_at(device, start, 0, 14 + 40);
    if (head.size() < 26 || !head.startsWith("BM")) return false;
    const quint32 dataOffset = get_le32(head, 10);
    const quint32 headerSize = get_le32(head, 14);
    qint64 width = 0, height = 0, bits = 0, compression = 0, dataSize = 0;
    if (headerSize == 12) {   // OS/2 core header
        width = get_le16(head, 18);
        height = get_le16(head, 20);
        bits = get_le16(head, 24);
    } else if (headerSize >= 40 && head.size() >= 14 + 40) {
        width = qint32(get_le32(head, 18));
        height = std::abs(qint64(qint32(get_le32(head, 22))));
        bits = get_le16(head, 28);
        compression = get_le32(head, 30);
        dataSize = get_le32(head, 34);
    } else {
        return false;
    }
    if (width <= 0 || height <= 0 || bits <= 0 || bits > 32) return false;
    qint64 needed = 0;
    if (compression == 0 || compression == 3 || compression == 6) {   // rows as they are
        needed = (width * bits + 31) / 32 * 4 * height;
    } else if (compression == 1 || compression == 2) {                  // run-length
        needed = dataSize;
    } else {
        return false;   // JPEG or PNG inside: their own decoders notice the end
    }
    return qint64(dataOffset) + needed > device->size() - start;
}

// A PNG file that ends inside a chunk or before its closing IEND chunk. libpng would stop
// there with a line of its own on standard error; the chunk headers tell it beforehand. The
// file is read in large blocks, so a file of a million empty chunks costs a few hundred reads.
bool png_cut_short(QIODevice *device)
{
    if (!device || device->isSequential()) return false;
    const qint64 start = device->pos(), size = device->size() - start;
    if (!peek_at(device, start, 0, 8).startsWith("\x89PNG\r\n\x1a\n")) return false;
    constexpr qint64 kBlock = 256 * 1024;
    QByteArray block;
    qint64 blockAt = 0;
    for (qint64 at = 8; at + 8 <= size;) {
        if (at < blockAt || at + 8 > blockAt + block.size()) {
            blockAt = at;
            block = peek_at(device, start, at, kBlock);
            if (block.size() < 8) return true;
        }
        const qsizetype i = qsizetype(at - blockAt);
        const qint64 end = at + 12 + qint64(get_be32(block, i));   // length, type, data, CRC
        if (end > size) return true;
        if (block.mid(i + 4, 4) == "IEND") return false;
        at = end;
    }
    return true;
}

bool is_drawing(const QByteArray &format) { return format == "svg" || format == "svgz"; }

// Why drawings are refused; empty while they are drawn.
QString &drawings_refused()
{
    static QString reason;
    return reason;
}

// A JPEG file that ends before its end-of-image marker: Qt's reader would give up quietly and
// leave the rest of the picture grey. The markers and segment lengths are followed (inside the
// scans, to the next marker), in large blocks, so a photo of megabytes costs a few reads.
bool jpeg_cut_short(QIODevice *device)
{
    if (!device || device->isSequential()) return false;
    const qint64 start = device->pos(), size = device->size() - start;
    if (!peek_at(device, start, 0, 2).startsWith("\xFF\xD8")) return false;
    constexpr qint64 kBlock = 256 * 1024;
    QByteArray block;
    qint64 blockAt = 0;
    const auto load = [&](qint64 at) {
        if (at < blockAt || at >= blockAt + block.size()) {
            blockAt = at;
            block = peek_at(device, start, at, kBlock);
        }
        return at - blockAt < block.size();
    };
    const auto byte_at = [&](qint64 at) { return at < size && load(at) ? int(uchar(block[at - blockAt])) : -1; };
    bool inScan = false;
    for (qint64 at = 2; at < size;) {
        if (!load(at)) return true;
        if (uchar(block[at - blockAt]) != 0xFF) {
            if (!inScan) return false;   // no marker where one is due: damaged, the decoder says how
            const char *from = block.constData() + (at - blockAt);
            const void *next = std::memchr(from, 0xFF, std::size_t(block.size() - (at - blockAt)));
            at = next ? at + (static_cast<const char *>(next) - from) : blockAt + block.size();
            continue;
        }
        const int marker = byte_at(at + 1);
        if (marker < 0) return true;
        if (marker == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9) return false;   // end of image
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;                        // stuffed byte, restart marker, markers without a segment
            continue;
        }
        const int high = byte_at(at + 2), low = byte_at(at + 3);
        if (high < 0 || low < 0) return true;
        at += 2 + (high << 8 | low);
        inScan = marker == 0xDA;
    }
    return true;
}

// A JPEG wanted fitted and larger than kScaledDecodePixels: the size libjpeg decodes it at,
// or an invalid size when it is read whole.
QSize scaled_decode_size(QSize size)
{
    if (qint64(size.width()) * size.height() <= kScaledDecodePixels) return {};
    const FitBox box = fit_box(size.width(), size.height());
    if (!box.scaled) return {};
    for (const int d : {8, 4, 2}) {
        const QSize reduced(size.width() / d, size.height() / d);
        if (reduced.width() >= 4 * box.width && reduced.height() >= 4 * box.height) return reduced;
    }
    return {};
}

LoadedPicture decode_drawing(QIODevice &device, Placement placement);

// The pixel format the decoder will give, or Format_Invalid when it does not say. Qt's JPEG
// reader answers with a member it never set when the header is broken, so the value is taken as
// the number it is and checked before it is used as a format.
QImage::Format pixel_format_of(QImageReader &reader)
{
    const QImage::Format said = reader.imageFormat();
    int number = 0;
    static_assert(sizeof number == sizeof said);
    std::memcpy(&number, &said, sizeof number);
    return number > QImage::Format_Invalid && number < QImage::NImageFormats ? QImage::Format(number)
                                                                              : QImage::Format_Invalid;
}

LoadedPicture decode_raster(QImageReader &reader, Placement placement, bool drawingChecked = false)
{
    const DecoderMessages decoder;
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(true);
    if (is_drawing(reader.format()) && !drawingChecked) return decode_drawing(*reader.device(), placement);
    QSize size;
    if (reader.format() == "ico") {
        const auto [index, realSize] = choose_icon_image(reader.device());
        reader.jumpToImage(index);
        size = realSize;
    } else if ((reader.format() == "bmp" && bitmap_cut_short(reader.device()))
               || (reader.format() == "png" && png_cut_short(reader.device()))
               || ((reader.format() == "jpeg" || reader.format() == "jpg") && jpeg_cut_short(reader.device()))) {
        return failure(QStringLiteral("The picture is cut short: the file ends before its last row."));
    }
    if (!size.isValid()) size = reader.size();
    // A drawing is drawn at the size it gets on the canvas; a large photo is decoded smaller.
    FitBox drawnFitted;
    if (placement == Placement::FitToArea && is_drawing(reader.format()) && size.isValid()) {
        drawnFitted = fit_box(size.width(), size.height());
        if (drawnFitted.scaled) {
            size = QSize(drawnFitted.width, drawnFitted.height);
            reader.setScaledSize(size);
        }
    } else if (placement == Placement::FitToArea && (reader.format() == "jpeg" || reader.format() == "jpg")
               && size.isValid()) {
        if (const QSize reduced = scaled_decode_size(size); reduced.isValid()) {
            size = reduced;
            reader.setScaledSize(size);
        }
    }
    const QImage::Format format = pixel_format_of(reader);
    if (!fits_budget(size, format == QImage::Format_Invalid ? QImage::Format_ARGB32 : format))
        return failure(too_large(size));
    // Decoders that stop inside broken data (a bad run-length code) leave the rest of the
    // picture as it was: it starts out black rather than as whatever the memory held.
    QImage image;
    if (size.isValid() && format != QImage::Format_Invalid) {
        image = QImage(size, format);
        if (!image.isNull()) image.fill(0);
    }
    if (!reader.read(&image) || image.isNull()) {
        const QString reason = decoder.explain(reader.errorString());
        return failure(reader.error() == QImageReader::UnsupportedFormatError
                           ? QStringLiteral("The file is not a picture that can be read.")
                           : QStringLiteral("The picture cannot be read (%1).").arg(reason));
    }
    QImage out = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (placement == Placement::FitToArea)
        out = drawnFitted.scaled ? place_in_area(out, drawnFitted) : fit_to_area(out);
    return out.isNull() ? failure(QStringLiteral("There is not enough memory for the picture.")) : LoadedPicture(out);
}

// SVG: read whole, cleaned (see svgclean.h), then drawn by Qt's reader from memory.
LoadedPicture decode_drawing(QIODevice &device, Placement placement)
{
    if (!drawings_refused().isEmpty()) return failure(drawings_refused());
    device.seek(0);
    if (device.size() > kDrawingSizeLimit) return failure(QStringLiteral("The drawing is too large."));
    CleanDrawing drawing = clean_svg(device.readAll());
    if (!drawing.ok()) return failure(drawing.refusal);
    QBuffer buffer(&drawing.svg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    return decode_raster(reader, placement, true);
}

} // namespace

void refuse_drawings(const QString &reason) { drawings_refused() = reason; }

qint64 decoded_bytes(qint64 width, qint64 height, QImage::Format format)
{
    // Every picture ends as 4 bytes a pixel, whatever the decoder's own format takes.
    const qint64 bits = std::max(32, int(QImage::toPixelFormat(format).bitsPerPixel()));
    return width * height * ((bits + 7) / 8);
}

LoadedPicture decode_raster_picture(QIODevice &device, const QByteArray &formatHint, Placement placement)
{
    if (device.size() == 0) return failure(QStringLiteral("The file is empty."));
    BudgetGuard guard;
    // PNG and JPEG, the pictures most files are, go straight to their libraries; what those
    // decoders do not take goes on to Qt's readers below.
    const QByteArray head = device.peek(8);
    const QString cutShort = QStringLiteral("The picture is cut short: the file ends before its last row.");
    if (looks_like_png(head)) {
        if (png_cut_short(&device)) return failure(cutShort);
        if (const std::optional<QImage> picture = decode_png_direct(device, placement))
            return picture->isNull() ? failure(QStringLiteral("There is not enough memory for the picture.")) : LoadedPicture(*picture);
    } else if (looks_like_jpeg(head)) {
        if (jpeg_cut_short(&device)) return failure(cutShort);
        const ReducedSize whole = [](QSize) { return QSize(); };
        const ReducedSize wanted = placement == Placement::FitToArea ? ReducedSize(scaled_decode_size) : whole;
        if (const std::optional<QImage> picture = decode_jpeg_direct(device, placement, wanted))
            return picture->isNull() ? failure(QStringLiteral("There is not enough memory for the picture.")) : LoadedPicture(*picture);
    }
    QImageReader reader(&device, formatHint);
    return decode_raster(reader, placement);
}

} // namespace kpx
