// SPDX-License-Identifier: MIT
// The picture reader's work, whichever process does it: kpx-read, the program of its own that
// the window's loads (and every format) go to, or a process forked from a caller without a
// window (kpx-convert) before it starts any thread, for its PNG and JPEG files, which spares it
// starting a second program and Qt once more. Both wall themselves in the same way (sandbox.h),
// run the same decoding processes with the same limits and answer with the same replies.
#pragma once

#include "core/imaging/pictureloader.h"

#include <QByteArray>
#include <QIODevice>

namespace kpx::reader {

using PictureDecoder = LoadedPicture (*)(QIODevice &device, const QByteArray &formatHint, Placement placement);

// Answers the requests on kSocketFd (readerprotocol.h) until the loader's end of it closes:
// each picture is decoded with `decoder` in a walled decoding process. Returns when the loader
// has gone, having ended its decoding process and its copies. Call after wall_reader().
// `poolThreads`: the decoding process starts Qt's thread pool before its first picture (for
// decoders that convert large pictures on it).
void serve_pictures(PictureDecoder decoder, bool poolThreads);

// Loads every image plugin once, in the reader rather than in every decoding process (which
// could not open them behind its walls).
void load_image_plugins();

} // namespace kpx::reader
