// SPDX-License-Identifier: MIT
// Every picture the reader is handed: Windows metafiles drawn with libwmf, everything else
// through decode_raster_picture.
#include "core/imaging/reader/decodepicture.h"

#include "core/imaging/fit.h"
#include "core/imaging/reader/metafilerender.h"

#include <QBuffer>
#include <QImageReader>

namespace kpx {

namespace {

// The error's middle field stays empty because only an open device is known here, not a path.
LoadedPicture failure(const QString &message) { return Error{ErrorKind::OpenPicture, {}, message}; }

// The bytes pass through uchar so that values from 0x80 up are not sign-extended into the higher
// bits. There is no length check here: the caller must make sure that at + 3 lies inside the
// array.
quint32 get_le32(const QByteArray &d, qsizetype at)
{
    return quint32(uchar(d[at])) | quint32(uchar(d[at + 1])) << 8 | quint32(uchar(d[at + 2])) << 16
           | quint32(uchar(d[at + 3])) << 24;
}
quint16 get_le16(const QByteArray &d, qsizetype at) { return quint16(uchar(d[at]) | uchar(d[at + 1]) << 8); }

// An invalid size, one the decoder could not tell beforehand, passes, so this alone does not prove
// that a picture fits.
bool fits_budget(QSize size)
{
    return !size.isValid() || decoded_bytes(size.width(), size.height(), QImage::Format_ARGB32) <= kPictureByteBudget;
}

QString too_large(QSize size)
{
    return QStringLiteral("The picture is too large (%1 x %2 pixels).").arg(size.width()).arg(size.height());
}

// ---------------------------------------------------------------------------------------------
// Windows metafiles, drawn with libwmf (see metafilerender.h).

// A placeable header (its key) or a plain metafile header (type, header size, version).
bool looks_like_metafile(const QByteArray &head)
{
    // The key is stored low byte first, so such a file begins D7 CD C6 9A.
    if (head.size() >= 22 && get_le32(head, 0) == 0x9AC6CDD7u) return true;
    if (head.size() < 18) return false;
    const quint16 type = get_le16(head, 0), words = get_le16(head, 2), version = get_le16(head, 4);
    // The header size is counted in 16-bit words: 9 words are the 18 bytes required above.
    return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

// TooLarge, Drawn and DrawnScaled are dealt with by decode_metafile before it calls this; Damaged
// and any status without a line of its own get the default text.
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

LoadedPicture decode_metafile(QIODevice &device, Placement placement)
{
    device.seek(0);
    // Checked before readAll, so that an oversized file is never brought into memory.
    if (device.size() > kPictureByteBudget) return failure(QStringLiteral("The metafile is too large."));
    const QByteArray data = device.readAll();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const MetafileResult result = render_metafile(bytes, std::size_t(data.size()), kPictureByteBudget,
                                                  kMetafileTimeLimitMs, placement == Placement::FitToArea);
    // Handled apart from the other failures because its message needs the width and height from
    // the result.
    if (result.status == MetafileStatus::TooLarge) return failure(too_large(QSize(int(result.width), int(result.height))));
    if (result.status != MetafileStatus::Drawn && result.status != MetafileStatus::DrawnScaled)
        return failure(metafile_failure(result.status));
    // fromRawData does not copy, so result must outlive png, the buffer and the reader built on
    // it.
    QByteArray png = QByteArray::fromRawData(result.png.data(), qsizetype(result.png.size()));
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage page;
    // The size in the PNG header is checked before read allocates the pixels.
    if (!fits_budget(reader.size()) || !reader.read(&page) || page.isNull())
        return failure(metafile_failure(MetafileStatus::Damaged));
    // The device writes its 128 levels of opacity as 255 - 2 x transparency: fully
    // transparent arrives as 1, and is read back as 0.
    QImage out = page.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int transparency = (255 - qAlpha(line[x])) / 2;
            // Alpha 255 gives transparency 0 and stays 255; alpha 1 gives 127, then (32385 + 63) /
            // 127 = 255, so 0; alpha 129 gives 63, then 126, so 129 again. ARGB32 is not
            // premultiplied, so the colour bits can stay as they are.
            const int alpha = 255 - (transparency * 255 + 63) / 127;
            line[x] = (line[x] & 0x00FFFFFFu) | (QRgb(alpha) << 24);
        }
    }
    if (result.status == MetafileStatus::DrawnScaled) {
        // Drawn at the fitted size already: only the place in the area is left to do.
        const FitBox drawn{(kFitAreaWidth - out.width()) / 2, (kFitAreaHeight - out.height()) / 2,
                           out.width(), out.height(), true};
        out = place_in_area(out, drawn);
    }
    // A failed conversion also ends here: a null image has height 0, so the loop above does
    // nothing.
    return out.isNull() ? failure(QStringLiteral("There is not enough memory for the picture.")) : LoadedPicture(out);
}

} // namespace

LoadedPicture decode_picture(QIODevice &device, const QByteArray &formatHint, Placement placement)
{
    if (device.size() == 0) return failure(QStringLiteral("The file is empty."));
    // peek leaves the position alone, so the raster decoder still starts at the first byte. A file
    // shorter than 22 bytes gives a shorter array, which looks_like_metafile checks for.
    if (looks_like_metafile(device.peek(22))) return decode_metafile(device, placement);
    return decode_raster_picture(device, formatHint, placement);
}

} // namespace kpx
