// Reading a picture file for the canvas: bitmaps, icons and the other formats Qt reads.
#pragma once

#include <QImage>
#include <QString>

namespace kpx {

// The most memory a decoded picture may take, whatever its header claims.
inline constexpr qint64 kPictureByteBudget = 64ll * 1024 * 1024;

struct LoadedPicture {
    QImage image;     // null on failure
    QString error;    // one line for the user when image is null
    bool ok() const { return !image.isNull(); }
};

// Decodes the file at `path`. Never allocates beyond the budget; every failure comes back as
// a message, never as an exception or a crash.
LoadedPicture load_picture(const QString &path);
// The same for bytes already in memory (the clipboard, tests, fuzzing); `hint` is a file name
// or format whose extension helps pick the decoder.
LoadedPicture load_picture_data(const QByteArray &data, const QString &hint = {});

} // namespace kpx
