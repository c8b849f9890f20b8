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
// The same for every picture but Windows metafiles (which it reads as whatever else they look
// like): the decoders that need no more than QtGui, libpng and libjpeg.
LoadedPicture decode_raster_picture(QIODevice &device, const QByteArray &formatHint, Placement placement);

// From now on drawings (SVG), which can name other files, are refused with `reason` rather
// than drawn: where nothing keeps the decoder from reading the files they name.
void refuse_drawings(const QString &reason);

// The bytes a picture of `width` x `height` in `format` takes while decoded: what the decoder
// allocates (8 a pixel for 16 bits a channel), at least the 4 a pixel it is handed back in.
qint64 decoded_bytes(qint64 width, qint64 height, QImage::Format format);

} // namespace kpx
