// SPDX-License-Identifier: MIT
// Hostile pictures made in memory for the loader's and the converter's tests: a progressive
// JPEG that repeats its last scan or claims a huge size, PNG files judged by their header or
// made of many empty chunks, gzip streams (compressed SVG) that unpack large.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSize>

#include <zlib.h>

namespace kpx::fixture {

inline quint32 crc32_of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

inline QByteArray be32(quint32 v)
{
    const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

inline QByteArray png_chunk(const QByteArray &type, const QByteArray &data)
{
    return be32(quint32(data.size())) + type + data + be32(crc32_of(type + data));
}

// A grey RGB PNG of `size` and `depth` bits a channel, with `emptyChunks` empty private chunks
// before its data. The data holds one row only (enough to be judged by its header).
inline QByteArray png_file(QSize size, int depth, int emptyChunks)
{
    QByteArray header = be32(quint32(size.width())) + be32(quint32(size.height()));
    header += char(depth);
    header += QByteArray("\x02\0\0\0", 4);
    QByteArray out = QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header);
    const QByteArray empty = png_chunk("prIv", {});
    out.reserve(out.size() + qsizetype(emptyChunks) * empty.size() + 64);
    for (int i = 0; i < emptyChunks; ++i) out += empty;
    const QByteArray row = QByteArray(1, '\0') + QByteArray(3 * (depth / 8) * size.width(), '\x80');
    out += png_chunk("IDAT", qCompress(row).mid(4));
    return out + png_chunk("IEND", {});
}

// A small grey progressive JPEG whose header claims `claimed`, with its last scan repeated.
inline QByteArray progressive_jpeg(QSize claimed, int repeats)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    QByteArray b = buffer.data();
    const qsizetype sof = b.indexOf("\xFF\xC2");
    if (sof < 0) return {};
    b[sof + 5] = char(claimed.height() >> 8);
    b[sof + 6] = char(claimed.height());
    b[sof + 7] = char(claimed.width() >> 8);
    b[sof + 8] = char(claimed.width());
    const qsizetype lastScan = b.lastIndexOf("\xFF\xDA"), end = b.lastIndexOf("\xFF\xD9");
    return b.left(end) + b.mid(lastScan, end - lastScan).repeated(repeats) + b.mid(end);
}

inline QByteArray gzip(const QByteArray &data)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace kpx::fixture
