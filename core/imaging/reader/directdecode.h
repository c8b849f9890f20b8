// SPDX-License-Identifier: MIT
// PNG and JPEG files decoded with libpng and libjpeg directly, without Qt's image readers and
// their plugins: the pixels are exactly those Qt's readers give for the same file (the same
// libraries, the same settings, the same conversions to 32 bits a pixel), so the canvas and every
// export come out the same either way. A fitted PNG is scaled while it is read, one row at a
// time, so that a picture far larger than a picture's memory budget converts all the same.
// Whatever these decoders do not take (an interlaced PNG or one of 16-bit samples, a CMYK JPEG, a damaged file)
// comes back as "not taken" and goes to Qt's readers as before, which say what is wrong.
#pragma once

#include "core/imaging/pictureloader.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <optional>

namespace kpx {

// The largest PNG scaled while it is read (pixels); beyond, the picture budget decides.
inline constexpr long long kStreamedPngPixels = 16000ll * 16000;

// Whether the bytes at the start of a file are those of a PNG or a JPEG file.
bool looks_like_png(const QByteArray &head);
bool looks_like_jpeg(const QByteArray &head);

// The PNG on `device` (at its start), as the picture loader gives it: Format_RGB32 or
// Format_ARGB32 as Qt's reader and conversion give it, fitted with Placement::FitToArea.
// Nothing when the file is not one this decoder takes; the device is then back at its start.
std::optional<QImage> decode_png_direct(QIODevice &device, Placement placement);

// The JPEG on `device`, as the picture loader gives it (Format_RGB32, fitted with
// Placement::FitToArea), decoded whole or at the reduced size Qt's reader decodes it at when
// asked for one: `wanted` tells, from the picture's size, which reduced size (an invalid size:
// whole). Fitted, the rows are scaled as they are decoded. Nothing when this decoder does not
// take the file, or when the picture decoded is over the picture budget.
using ReducedSize = QSize (*)(QSize size);
std::optional<QImage> decode_jpeg_direct(QIODevice &device, Placement placement, ReducedSize wanted);

} // namespace kpx
