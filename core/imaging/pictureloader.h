// SPDX-License-Identifier: MIT
// Reading a picture file for the canvas: Windows bitmaps of every depth, icons and metafiles,
// plus the other formats Qt reads.
#pragma once

#include "core/imaging/picturebudget.h"
#include "core/report/error.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>

namespace kpx {

// The picture (Format_RGB32 or Format_ARGB32), or an ErrorKind::OpenPicture error whose
// reason is one line for the user; a cancelled load is ErrorKind::Cancelled.
using LoadedPicture = Result<QImage>;

// Decodes the file at `path`. Every picture is decoded by kpx-read, a process of its own with
// little time, memory and access (see core/imaging/reader): whatever a hostile or broken file
// does there ends as a message here. The file is opened here, without waiting on anything that
// is not a regular file (a FIFO, a device), and handed to the reader open. A metafile is drawn at the size its header gives, at 96 dots
// per inch. The content decides the decoder (a metafile named .BMP still
// reads as a metafile); of a multi-image icon the image nearest 32 x 32 with the fewest
// colours is taken; the transparent parts of icons and the undrawn parts of metafiles come
// back transparent. Never allocates beyond the budget; every failure comes back as a
// message, never as an exception or a crash.
//
// With Placement::FitToArea the picture comes back as the canvas gets it when fitting (see
// fit_to_area in fit.h): one larger than the canvas is scaled down and centred in the exported
// area.
// Metafiles and SVG drawings are then drawn at the fitted size rather than drawn large and
// shrunk, and the budget applies to the size they are drawn at.
enum class Placement { NaturalSize, FitToArea };
// Safe to call from several threads at once: each call takes a reader of its own (started the
// first time, kept for the next call), so a batch runs one reader per thread. Setting
// `*cancel` from another thread stops the load at once with ErrorKind::Cancelled (reason
// kLoadCancelled). A failure of load_picture names `path` as its file.
LoadedPicture load_picture(const QString &path, Placement placement = Placement::NaturalSize,
                           const std::atomic<bool> *cancel = nullptr);
// The same for bytes already in memory (the clipboard, tests); `hint` is a file name or
// format whose extension helps pick the decoder.
LoadedPicture load_picture_data(const QByteArray &data, const QString &hint = {},
                                Placement placement = Placement::NaturalSize,
                                const std::atomic<bool> *cancel = nullptr);
// The reason of a load stopped through `cancel`.
extern const char kLoadCancelled[];

// The formats Qt's readers offer on this machine, as lower-case file name extensions.
QStringList readable_picture_suffixes();

// kpx-read is looked for beside the running program, then in the install layout
// (find_program_file); programs that live elsewhere (tests) name it here once, before loading.
void set_picture_reader(const QString &program);
QString picture_reader();
// Where PNG and JPEG files are decoded. By default in a reader forked from this process (the
// same walls and limits as kpx-read's, no second program and no second Qt to start) whenever the
// process has a single thread when that reader starts, as kpx-convert has; otherwise, and for
// every other format, in kpx-read. Tests choose: Off sends everything to kpx-read, Everything
// sends every picture but a console screen to the forked reader.
enum class ForkedReaderUse { Off, PngAndJpeg, Everything };
void set_forked_reader_use(ForkedReaderUse use);
// Starts readers ahead of the loads that will want them (a batch: one per thread), so that
// they get ready while the caller does other work. Returns why they cannot start, or nothing.
QString prepare_picture_readers(int count);

} // namespace kpx
