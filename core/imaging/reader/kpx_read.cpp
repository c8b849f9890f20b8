// SPDX-License-Identifier: MIT
// kpx-read: decodes the pictures the program opens (and those of kpx-convert that are neither PNG
// nor JPEG), one at a time, in a process apart. It starts once per loader: it walls itself off
// from the network and from what its caller had open, prepares Qt's image readers and serves its
// socket (readerservice.h). Every further reader a loader wants (a batch runs one per core) is a
// fork of this one, made on request, so that Qt starts only once.
#include "core/imaging/reader/decodepicture.h"
#include "core/imaging/reader/readerprotocol.h"
#include "core/imaging/reader/readerservice.h"
#include "core/imaging/reader/sandbox.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>

#include <unistd.h>

using namespace kpx;
using namespace kpx::reader;

namespace {

// Loads every image plugin once, here rather than in every decoding process. Fonts are left for the
// drawings that need them: most pictures have no text, and the font folders stay readable.
void warm_up()
{
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        QByteArray bytes("\x89PNG\r\n\x1a\n<svg xmlns='http://www.w3.org/2000/svg'/>");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader(&buffer, format).canRead();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything else: nothing the caller had open, no network.
    wall_reader(kSocketFd);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    warm_up();
    serve_pictures(decode_picture, true);
    // Nothing to tidy: ending here spares the copies and the reader Qt's teardown.
    _exit(0);
}
