// Reading a picture file for the canvas: Windows bitmaps of every depth, icons and metafiles,
// plus the other formats Qt reads.
#pragma once

#include <QImage>
#include <QString>

namespace kpx {

// The most memory a decoded picture may take, whatever its header claims.
inline constexpr qint64 kPictureByteBudget = 64ll * 1024 * 1024;
// A metafile that takes longer than this to draw is given up.
inline constexpr int kMetafileTimeLimitMs = 5000;

struct LoadedPicture {
    QImage image;     // null on failure; Format_RGB32 or Format_ARGB32
    QString error;    // one line for the user when image is null
    bool ok() const { return !image.isNull(); }
};

// Decodes the file at `path`. A metafile is drawn at the size its header gives, at 96 dots
// per inch. The content decides the decoder (a metafile named .BMP still
// reads as a metafile); of a multi-image icon the image nearest 32 x 32 with the fewest
// colours is taken; the transparent parts of icons and the undrawn parts of metafiles come
// back transparent. Never allocates beyond the budget; every failure comes back as a
// message, never as an exception or a crash.
LoadedPicture load_picture(const QString &path);
// The same for bytes already in memory (the clipboard, tests, fuzzing); `hint` is a file name
// or format whose extension helps pick the decoder.
LoadedPicture load_picture_data(const QByteArray &data, const QString &hint = {});

} // namespace kpx
