// SPDX-License-Identifier: MIT
// The decoders themselves: what kpx-read runs on a picture inside its capped, sandboxed process
// (and what the fuzz target runs directly). Nothing else in the program decodes a picture.
#pragma once

#include "core/imaging/pictureloader.h"

#include <QByteArray>
#include <QIODevice>

namespace kpx {

// Decodes the picture on `device` (open for reading, seekable) as load_picture describes.
// `formatHint` is a lower-case extension that helps pick the decoder; the content decides.
LoadedPicture decode_picture(QIODevice &device, const QByteArray &formatHint, Placement placement);

// From now on drawings (SVG), which can name other files, are refused with `reason` rather
// than drawn: where nothing keeps the decoder from reading the files they name.
void refuse_drawings(const QString &reason);

// The bytes a picture of `width` x `height` in `format` takes while decoded: what the decoder
// allocates (8 a pixel for 16 bits a channel), at least the 4 a pixel it is handed back in.
qint64 decoded_bytes(qint64 width, qint64 height, QImage::Format format);

// An SVG document with every <image> that refers to anything but data inside the document
// taken out, so that drawing it never reads another file. Empty when the document cannot be
// made safe that way (then it is refused).
QByteArray without_external_images(const QByteArray &svg);

// The bytes of a gzip stream unpacked, or empty when it is damaged or unpacks to more than
// `limit` bytes (`tooLarge` says which).
QByteArray gunzip_bounded(const QByteArray &packed, qint64 limit, bool *tooLarge);

} // namespace kpx
