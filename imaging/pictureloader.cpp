#include "imaging/pictureloader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/gd/gd.h>
#include <libwmf/ipa.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kpx {

namespace {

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

// Of a multi-image icon: the image nearest the standard 32 x 32, and of those the one with the
// fewest colours (a 16-colour icon keeps the console colours exact). Only the first entries
// are looked at, so a directory claiming thousands of images costs nothing.
int choose_icon_image(QImageReader &reader)
{
    const int count = std::min(reader.imageCount(), 64);
    if (count <= 1) return 0;
    int bestDistance = std::numeric_limits<int>::max();
    QList<int> nearest;
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i)) break;
        const QSize s = reader.size();
        if (!s.isValid()) continue;
        const int d = std::abs(s.width() - 32) + std::abs(s.height() - 32);
        if (d < bestDistance) {
            bestDistance = d;
            nearest.clear();
        }
        if (d == bestDistance) nearest.append(i);
    }
    if (nearest.isEmpty()) return 0;
    int best = nearest.first();
    int bestColors = std::numeric_limits<int>::max();
    for (int i : nearest) {
        if (!reader.jumpToImage(i) || reader.imageFormat() != QImage::Format_Indexed8) continue;
        QImage candidate;
        if (!reader.read(&candidate) || candidate.isNull()) continue;
        if (candidate.colorCount() > 0 && candidate.colorCount() < bestColors) {
            bestColors = candidate.colorCount();
            best = i;
        }
    }
    return best;
}

LoadedPicture decode_raster(QImageReader &reader)
{
    LoadedPicture out;
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(true);
    if (reader.format() == "ico") {
        const int index = choose_icon_image(reader);
        reader.jumpToImage(index);
    }
    const QSize size = reader.size();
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
        const QString reason = reader.errorString();
        out.error = reader.error() == QImageReader::UnsupportedFormatError
                        ? QStringLiteral("The file is not a picture that can be read.")
                        : QStringLiteral("The picture cannot be read (%1).").arg(reason);
        return out;
    }
    out.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Windows metafiles: libwmf's player drawing into its own truecolour image.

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

struct MetafilePlayer {
    QElapsedTimer clock;
    void (*deviceBegin)(wmfAPI *) = nullptr;
    QByteArray png;   // the drawn page
};

// The device hands the finished page over as a PNG file; this way it also frees the page,
// which it would not do for a page handed over as an image.
int metafile_sink(void *context, char *buffer, int length)
{
    if (length > 0) static_cast<MetafilePlayer *>(context)->png.append(buffer, length);
    return length;
}

// Called by the player after every record: gives up on files that take too long.
int metafile_status(void *context, float)
{
    return static_cast<MetafilePlayer *>(context)->clock.elapsed() > kMetafileTimeLimitMs ? 1 : 0;
}

// The device starts with a white page; a metafile leaves what it does not draw untouched, so
// the page becomes transparent (white, for the edges of smoothed text) before drawing. The
// device keeps its page first in its private data; the page is only touched when it is the
// truecolour image of exactly the size asked for.
void metafile_begin(wmfAPI *api)
{
    auto *player = static_cast<MetafilePlayer *>(api->user_data);
    player->deviceBegin(api);
    if (api->err != wmf_E_None) return;
    const wmf_gd_t *device = WMF_GD_GetData(api);
    gdImagePtr page = device->gd_data ? *static_cast<gdImagePtr *>(device->gd_data) : nullptr;
    if (!page || !page->trueColor || !page->tpixels || page->sx != int(device->width)
        || page->sy != int(device->height))
        return;
    for (int y = 0; y < page->sy; ++y)
        if (page->tpixels[y]) std::fill(page->tpixels[y], page->tpixels[y] + page->sx, int(0x7FFFFFFF));
    page->saveAlphaFlag = 1;
}

QString metafile_error(wmf_error_t error)
{
    switch (error) {
    case wmf_E_InsMem: return QStringLiteral("There is not enough memory to draw the metafile.");
    case wmf_E_EOF: return QStringLiteral("The metafile is cut short.");
    case wmf_E_UserExit: return QStringLiteral("The metafile takes too long to draw.");
    default: return QStringLiteral("The metafile is damaged or not a metafile.");
    }
}

LoadedPicture decode_metafile(QByteArray data)
{
    LoadedPicture out;
    MetafilePlayer player;
    player.clock.start();

    wmfAPI *api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        out.error = QStringLiteral("The metafile reader cannot start.");
        return out;
    }
    api->user_data = &player;
    wmf_status_function(api, &player, metafile_status);
    auto *functions = static_cast<wmfFunctionReference *>(api->function_reference);
    player.deviceBegin = functions->device_begin;
    functions->device_begin = metafile_begin;
    wmf_gd_t *device = WMF_GD_GetData(api);
    if (!(device->flags & WMF_GD_SUPPORTS_PNG)) {
        wmf_api_destroy(api);
        out.error = QStringLiteral("The metafile reader cannot start.");
        return out;
    }
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &player;
    device->sink.function = metafile_sink;

    wmf_error_t error = wmf_mem_open(api, reinterpret_cast<unsigned char *>(data.data()), long(data.size()));
    const bool opened = error == wmf_E_None;
    wmfD_Rect bbox{};
    unsigned int width = 0, height = 0;
    if (error == wmf_E_None) error = wmf_scan(api, 0, &bbox);
    if (error == wmf_E_None) error = wmf_display_size(api, &width, &height, 96, 96);
    const QSize natural(int(std::min(width, 1u << 30)), int(std::min(height, 1u << 30)));
    if (error == wmf_E_None && natural.isEmpty()) {
        out.error = QStringLiteral("The metafile has no size.");
    } else if (error == wmf_E_None && !fits_budget(natural)) {
        out.error = too_large(natural);
    } else if (error == wmf_E_None) {
        // Drawn at its own size: the whole drawing maps onto the page.
        const unsigned int w = width, h = height;
        device->bbox = bbox;
        device->width = w;
        device->height = h;
        wmfD_Rect played = bbox;
        error = wmf_play(api, 0, &played);
        QImage page;
        if (error == wmf_E_None && !player.png.isEmpty() && page.loadFromData(player.png, "PNG")
            && page.size() == QSize(int(w), int(h))) {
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
        } else if (error == wmf_E_None) {
            out.error = QStringLiteral("The metafile draws nothing.");
        }
    }
    if (!out.ok() && out.error.isEmpty()) out.error = metafile_error(error);
    if (opened) wmf_mem_close(api);
    wmf_api_destroy(api);
    return out;
}

LoadedPicture decode_bytes(const QByteArray &data, const QByteArray &formatHint)
{
    if (looks_like_metafile(data)) return decode_metafile(data);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    BudgetGuard guard;
    QImageReader reader(&buffer, formatHint);
    return decode_raster(reader);
}

} // namespace

LoadedPicture load_picture(const QString &path)
{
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
        return decode_metafile(data);
    }
    BudgetGuard guard;
    QImageReader reader(&file, hint);
    return decode_raster(reader);
}

LoadedPicture load_picture_data(const QByteArray &data, const QString &hint)
{
    if (data.isEmpty()) return {{}, QStringLiteral("The file is empty.")};
    if (data.size() > kPictureByteBudget) return {{}, QStringLiteral("The file is too large.")};
    const QString format = hint.contains(QLatin1Char('.')) ? QFileInfo(hint).suffix() : hint;
    return decode_bytes(data, format.toLower().toLatin1());
}

} // namespace kpx
