// SPDX-License-Identifier: MIT
// Icons built in memory for the loader's tests and benchmark: a directory whose entries may
// claim other sizes than their images have, pointing at PNG or bitmap images (several entries
// may share one image).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>

namespace kpx::fixture {

inline void put16(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
inline void put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A PNG of the given size and pixel format, all black: small on disk, large once decoded.
inline QByteArray png_image(int width, int height, QImage::Format format = QImage::Format_Grayscale8)
{
    QImage image(width, height, format);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The signature and header chunk of a PNG of the given size, and nothing more: a picture
// that would be far too large, to be refused from its header alone.
inline QByteArray png_header_only(quint32 width, quint32 height)
{
    QByteArray b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b += char((v >> shift) & 0xFF);
    b += QByteArray("\x08\x06\0\0\0\0\0\0\0", 9);   // 8-bit RGBA; no CRC check is reached
    return b + QByteArray(16, '\0');   // an icon image is at least 40 bytes long
}

// An icon bitmap (info header, 16-colour palette, 4-bit image, transparency mask) of the
// given size, showing palette colour `color` (the 16 colours of the PC console, in their
// usual order and VGA shades) everywhere.
inline QByteArray bmp16_image(int width, int height, int color)
{
    static const quint32 palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    const int xorRow = (width * 4 + 31) / 32 * 4, andRow = (width + 31) / 32 * 4;
    QByteArray b(40 + 64 + (xorRow + andRow) * height, '\0');
    put32(b, 0, 40);
    put32(b, 4, quint32(width));
    put32(b, 8, quint32(2 * height));
    put16(b, 12, 1);
    put16(b, 14, 4);
    for (int i = 0; i < 16; ++i) put32(b, 40 + 4 * i, palette[i]);
    const char pair = char((color << 4) | color);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < xorRow; ++x) b[104 + y * xorRow + x] = pair;
    return b;
}

struct IconEntry {
    int claimWidth, claimHeight;   // what the directory says (256 and more are written as 0)
    int claimBits;                 // bits per pixel in the directory
    int image;                     // index into the images
};

// The icon file: directory first, then each image once.
inline QByteArray icon_file(const QList<IconEntry> &entries, const QList<QByteArray> &images)
{
    QByteArray b(6 + 16 * entries.size(), '\0');
    put16(b, 2, 1);
    put16(b, 4, quint32(entries.size()));
    QList<quint32> offsets;
    for (const QByteArray &image : images) {
        offsets << quint32(b.size());
        b += image;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const IconEntry &e = entries[i];
        const int at = 6 + 16 * i;
        b[at] = char(e.claimWidth >= 256 ? 0 : e.claimWidth);
        b[at + 1] = char(e.claimHeight >= 256 ? 0 : e.claimHeight);
        put16(b, at + 4, 1);
        put16(b, at + 6, quint32(e.claimBits));
        put32(b, at + 8, quint32(images[e.image].size()));
        put32(b, at + 12, offsets[e.image]);
    }
    return b;
}

// The icon of the reliability review: 64 entries that each claim 32 x 32 in 256 colours and
// all point at one 4096 x 4096 PNG with transparency (64 MiB decoded; about 66 KB in all).
inline QByteArray crafted_icon()
{
    QList<IconEntry> entries;
    for (int i = 0; i < 64; ++i) entries << IconEntry{32, 32, 8, 0};
    return icon_file(entries, {png_image(4096, 4096, QImage::Format_ARGB32)});
}

} // namespace kpx::fixture
