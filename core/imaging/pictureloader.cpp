// SPDX-License-Identifier: MIT
#include "core/imaging/pictureloader.h"

#include "core/console/screenpicture.h"
#include "core/imaging/fit.h"
#include "core/imaging/wmfhelper/metafilerender.h"
#include "core/install/programfiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace kpx {

namespace {

// ---------------------------------------------------------------------------------------------
// What Qt's decoders say while they work (libpng's "Read Error", libjpeg's "Premature end of
// JPEG file") goes to Qt's message channel and from there to standard error, beside our own
// message. While a picture is decoded on a thread, those lines are collected instead, and the
// reason of a failure names them. Messages of other threads pass on unchanged.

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

// ---------------------------------------------------------------------------------------------
// Bitmaps, icons and the other raster formats: Qt's readers.

struct BudgetGuard {
    int previous;
    BudgetGuard() : previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(int(kPictureByteBudget / (1024 * 1024)));
    }
    ~BudgetGuard() { QImageReader::setAllocationLimit(previous); }
};

bool fits_budget(QSize size)
{
    return !size.isValid() || qint64(size.width()) * size.height() * 4 <= kPictureByteBudget;
}

QString too_large(QSize size)
{
    return QStringLiteral("The picture is too large (%1 x %2 pixels).").arg(size.width()).arg(size.height());
}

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
// beyond the picture budget (whatever the directory claims) is not a candidate. Only the first entries
// are looked at, so a directory claiming thousands of images costs nothing.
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
// there with a line of its own on standard error; the chunk headers tell it beforehand.
bool png_cut_short(QIODevice *device)
{
    if (!device || device->isSequential()) return false;
    const qint64 start = device->pos(), size = device->size() - start;
    if (!peek_at(device, start, 0, 8).startsWith("\x89PNG\r\n\x1a\n")) return false;
    for (qint64 at = 8; at + 8 <= size;) {
        const QByteArray head = peek_at(device, start, at, 8);
        if (head.size() < 8) return true;
        const qint64 end = at + 12 + qint64(get_be32(head, 0));   // length, type, data, CRC
        if (end > size) return true;
        if (head.mid(4, 4) == "IEND") return false;
        at = end;
    }
    return true;
}

bool is_drawing(const QByteArray &format) { return format == "svg" || format == "svgz"; }

LoadedPicture decode_raster(QImageReader &reader, Placement placement)
{
    LoadedPicture out;
    const DecoderMessages decoder;
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(true);
    QSize size;
    if (reader.format() == "ico") {
        const auto [index, realSize] = choose_icon_image(reader.device());
        reader.jumpToImage(index);
        size = realSize;
    } else if ((reader.format() == "bmp" && bitmap_cut_short(reader.device()))
               || (reader.format() == "png" && png_cut_short(reader.device()))) {
        out.error = QStringLiteral("The picture is cut short: the file ends before its last row.");
        return out;
    }
    if (!size.isValid()) size = reader.size();
    // A drawing is drawn at the size it gets on the canvas.
    FitBox drawnFitted;
    if (placement == Placement::FitToArea && is_drawing(reader.format()) && size.isValid()) {
        drawnFitted = fit_box(size.width(), size.height());
        if (drawnFitted.scaled) {
            size = QSize(drawnFitted.width, drawnFitted.height);
            reader.setScaledSize(size);
        }
    }
    if (!fits_budget(size)) {
        out.error = too_large(size);
        return out;
    }
    // Decoders that stop inside broken data (a bad run-length code) leave the rest of the
    // picture as it was: it starts out black rather than as whatever the memory held.
    QImage image;
    const QImage::Format format = reader.imageFormat();
    if (size.isValid() && format != QImage::Format_Invalid) {
        image = QImage(size, format);
        if (!image.isNull()) image.fill(0);
    }
    if (!reader.read(&image) || image.isNull()) {
        const QString reason = decoder.explain(reader.errorString());
        out.error = reader.error() == QImageReader::UnsupportedFormatError
                        ? QStringLiteral("The file is not a picture that can be read.")
                        : QStringLiteral("The picture cannot be read (%1).").arg(reason);
        return out;
    }
    out.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (placement == Placement::FitToArea)
        out.image = drawnFitted.scaled ? place_in_area(out.image, drawnFitted) : fit_to_area(out.image);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Windows metafiles: drawn by kpx-wmf in a process of its own (see metafilerender.h).

quint32 le32(const QByteArray &d, int at)
{
    return quint32(uchar(d[at])) | quint32(uchar(d[at + 1])) << 8 | quint32(uchar(d[at + 2])) << 16
           | quint32(uchar(d[at + 3])) << 24;
}
quint16 le16(const QByteArray &d, int at) { return quint16(uchar(d[at]) | uchar(d[at + 1]) << 8); }

// A placeable header (its key) or a plain metafile header (type, header size, version).
bool looks_like_metafile(const QByteArray &head)
{
    if (head.size() >= 22 && le32(head, 0) == 0x9AC6CDD7u) return true;
    if (head.size() < 18) return false;
    const quint16 type = le16(head, 0), words = le16(head, 2), version = le16(head, 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

QString &helper_program()
{
    static QString program;
    return program;
}

QString metafile_failure(MetafileStatus status)
{
    switch (status) {
    case MetafileStatus::NoMemory: return QStringLiteral("There is not enough memory to draw the metafile.");
    case MetafileStatus::CutShort: return QStringLiteral("The metafile is cut short.");
    case MetafileStatus::TooSlow: return QStringLiteral("The metafile takes too long to draw.");
    case MetafileStatus::NoSize: return QStringLiteral("The metafile has no size.");
    case MetafileStatus::DrawsNothing: return QStringLiteral("The metafile draws nothing.");
    case MetafileStatus::CannotStart: return QStringLiteral("The metafile reader cannot start.");
    default: return QStringLiteral("The metafile is damaged or not a metafile.");
    }
}

LoadedPicture decode_metafile(const QByteArray &data, Placement placement)
{
    LoadedPicture out;
    // Refused here already, so that no process is started for it.
    if (!metafile_header_sane(reinterpret_cast<const unsigned char *>(data.constData()), std::size_t(data.size()))) {
        out.error = metafile_failure(MetafileStatus::Damaged);
        return out;
    }
    QProcess helper;
    helper.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments;
    if (placement == Placement::FitToArea) arguments << QStringLiteral("--fit");
    helper.start(metafile_helper(), arguments, QIODevice::ReadWrite);
    if (!helper.waitForStarted()) {
        out.error = metafile_failure(MetafileStatus::CannotStart);
        return out;
    }
    helper.write(data);
    helper.closeWriteChannel();
    // The helper gives up by itself at the time limit; this is for one stuck inside a record.
    if (!helper.waitForFinished(kMetafileTimeLimitMs + 3000)) {
        helper.kill();
        helper.waitForFinished();
        out.error = metafile_failure(MetafileStatus::TooSlow);
        return out;
    }
    const QByteArray output = helper.readAllStandardOutput();
    if (helper.exitStatus() != QProcess::NormalExit) {   // the reader crashed on this file
        out.error = metafile_failure(MetafileStatus::Damaged);
        return out;
    }
    const auto status = MetafileStatus(helper.exitCode());
    if (status == MetafileStatus::TooLarge) {
        const QList<QByteArray> size = output.split(' ');
        out.error = size.size() == 2 ? too_large(QSize(size[0].toInt(), size[1].toInt()))
                                     : QStringLiteral("The metafile is too large.");
        return out;
    }
    if (status != MetafileStatus::Drawn && status != MetafileStatus::DrawnScaled) {
        out.error = metafile_failure(status);
        return out;
    }
    QBuffer buffer;
    buffer.setData(output);
    buffer.open(QIODevice::ReadOnly);
    BudgetGuard guard;
    const DecoderMessages decoder;   // a broken page has its own message
    QImageReader reader(&buffer, "png");
    QImage page;
    if (!fits_budget(reader.size()) || !reader.read(&page) || page.isNull()) {
        out.error = metafile_failure(MetafileStatus::Damaged);
        return out;
    }
    // The device writes its 128 levels of opacity as 255 - 2 x transparency: fully
    // transparent arrives as 1, and is read back as 0.
    out.image = page.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.image.scanLine(y));
        for (int x = 0; x < out.image.width(); ++x) {
            const int transparency = (255 - qAlpha(line[x])) / 2;
            const int alpha = 255 - (transparency * 255 + 63) / 127;
            line[x] = (line[x] & 0x00FFFFFFu) | (QRgb(alpha) << 24);
        }
    }
    if (status == MetafileStatus::DrawnScaled) {
        // Drawn at the fitted size already: only the place in the area is left to do.
        const FitBox drawn{(kFitAreaWidth - out.image.width()) / 2, (kFitAreaHeight - out.image.height()) / 2,
                           out.image.width(), out.image.height(), true};
        out.image = place_in_area(out.image, drawn);
    }
    return out;
}

LoadedPicture decode_bytes(const QByteArray &data, const QByteArray &formatHint, Placement placement)
{
    if (looks_like_metafile(data)) return decode_metafile(data, placement);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    BudgetGuard guard;
    QImageReader reader(&buffer, formatHint);
    return decode_raster(reader, placement);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Console screens (.ANS, .PCB, .BAS) have no signature: their name picks them, before any
// picture decoder. They come back as the 78 x 46 picture they show (core/console/screenpicture.h),
// which fits the canvas as it is.

namespace {

LoadedPicture console_screen_picture(const QByteArray &bytes, qint64 size, console::FileKind kind)
{
    if (size == 0) return {{}, QStringLiteral("The file is empty.")};
    if (size > console::kMaxConsoleFileSize) return {{}, QStringLiteral("The file is too large for a console screen.")};
    return {console::read_console_picture(bytes, kind), {}};
}

std::optional<LoadedPicture> load_console_screen(const QString &path)
{
    const std::optional<console::FileKind> kind = console::file_kind_for(path);
    if (!kind || !QFileInfo(path).isFile()) return std::nullopt;   // the checks below report it
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadedPicture{{}, QStringLiteral("The file cannot be read (%1).").arg(file.errorString())};
    if (file.size() > console::kMaxConsoleFileSize) return console_screen_picture({}, file.size(), *kind);
    const QByteArray bytes = file.readAll();
    return console_screen_picture(bytes, bytes.size(), *kind);
}

} // namespace

void set_metafile_helper(const QString &program) { helper_program() = program; }

QString metafile_helper()
{
    const QString &program = helper_program();
    return program.isEmpty() ? find_program_file(ProgramFileKind::Helper, QStringLiteral("kpx-wmf")) : program;
}

LoadedPicture load_picture(const QString &path, Placement placement)
{
    if (std::optional<LoadedPicture> screen = load_console_screen(path)) return *std::move(screen);
    const QFileInfo info(path);
    if (!info.exists()) return {{}, QStringLiteral("The file does not exist.")};
    if (info.isDir()) return {{}, QStringLiteral("This is a folder, not a picture file.")};
    if (!info.isFile()) return {{}, QStringLiteral("This is not a regular file.")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("The file cannot be read (%1).").arg(file.errorString())};
    if (file.size() == 0) return {{}, QStringLiteral("The file is empty.")};
    const QByteArray hint = info.suffix().toLower().toLatin1();
    if (looks_like_metafile(file.peek(22))) {
        if (file.size() > kPictureByteBudget) return {{}, QStringLiteral("The metafile is too large.")};
        const QByteArray data = file.readAll();
        if (data.size() != file.size())
            return {{}, QStringLiteral("The file cannot be read (%1).").arg(file.errorString())};
        return decode_metafile(data, placement);
    }
    BudgetGuard guard;
    QImageReader reader(&file, hint);
    return decode_raster(reader, placement);
}

LoadedPicture load_picture_data(const QByteArray &data, const QString &hint, Placement placement)
{
    if (const std::optional<console::FileKind> kind = console::file_kind_for(hint.contains(QLatin1Char('.')) ? hint : QStringLiteral("x.") + hint))
        return console_screen_picture(data, data.size(), *kind);
    if (data.isEmpty()) return {{}, QStringLiteral("The file is empty.")};
    if (data.size() > kPictureByteBudget) return {{}, QStringLiteral("The file is too large.")};
    const QString format = hint.contains(QLatin1Char('.')) ? QFileInfo(hint).suffix() : hint;
    return decode_bytes(data, format.toLower().toLatin1(), placement);
}

QStringList readable_picture_suffixes()
{
    QStringList out;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) out << QString::fromLatin1(format).toLower();
    if (!out.contains(QStringLiteral("wmf"))) out << QStringLiteral("wmf");
    out.removeDuplicates();
    out.sort();
    return out;
}

} // namespace kpx
