// SPDX-License-Identifier: MIT
// Loading a picture without holding up the window: every open, preview, paste and drop goes
// through here, so that a picture that takes long (a huge photo, a hostile file that runs into
// the reader's limits) never freezes the program.
#pragma once

#include "core/imaging/pictureloader.h"

#include <QString>

#include <atomic>
#include <functional>

class QMimeData;
class QWidget;

namespace kpx {

// Runs `load` on a thread of its own. Meanwhile the windows go on painting (keys and clicks
// wait) under a busy cursor; a load that takes more than a moment shows a small window saying
// what is loaded, whose Cancel button (or Escape) stops it: `load` then sees `*cancel` set and
// the result is kLoadCancelled.
LoadedPicture load_in_background(QWidget *parent, const QString &name,
                                 const std::function<LoadedPicture(const std::atomic<bool> *cancel)> &load);
// The same for any reading work: `work` runs on a thread of its own and sees `*cancel` set when
// the user cancels; this returns once it has ended.
void run_in_background(QWidget *parent, const QString &name, const std::function<void(const std::atomic<bool> *cancel)> &work);

// load_picture in the background.
LoadedPicture load_picture_file(QWidget *parent, const QString &path, Placement placement);

// The picture in dropped or pasted data, decoded by the picture reader like a file: the first
// image/... format it reads. Data this program put there itself is taken as it is.
LoadedPicture load_mime_picture(QWidget *parent, const QMimeData *mime, bool ownData);

// True for the result of a load the user cancelled (nothing to report).
bool load_cancelled(const LoadedPicture &picture);

} // namespace kpx
