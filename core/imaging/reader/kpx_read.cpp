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

#include <QGuiApplication>

#include <unistd.h>

using namespace kpx;
using namespace kpx::reader;

int main(int argc, char **argv)
{
    // Before anything else: nothing the caller had open, no network.
    wall_reader(kSocketFd);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    load_image_plugins();
    serve_pictures(decode_picture, true);
    // Nothing to tidy: ending here spares the copies and the reader Qt's teardown.
    _exit(0);
}
