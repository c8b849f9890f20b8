// SPDX-License-Identifier: MIT
// Writing a finished file: all or nothing, so a failed write never damages a file that
// already stood under that name.
#pragma once

#include "core/report/error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace kpx {

// Writes `bytes` to `path`. A regular file (or a new one) is written as a temporary file in
// the same folder, checked write by write, flushed to the disk and then renamed over `path`:
// either the whole new file stands under the name, or the old one stays byte for byte and the
// temporary file is gone. A symbolic link stays a link and its target is replaced (a hard link
// is broken: the name gets a new file). An existing file keeps its permissions. A device or
// pipe, which has nothing to lose, is written directly.
// SIGINT, SIGTERM and SIGHUP, where they are at their default, remove the temporary files being
// written before the process ends by them; after a successful write, temporary files of the
// same name that a killed writer left (unlocked, unwritten for five minutes) are removed.
// On failure the Error is ErrorKind::WriteFile with the system's reason ("File too large",
// "No space left on device", "Permission denied", ...).
// Many files written at once (a batch) leave that clean-up to one remove_abandoned_temporaries
// call for all of them (LeftoverScan::Deferred), which reads each folder once rather than once
// per file.
enum class LeftoverScan { AfterWrite, Deferred };
[[nodiscard]] Status save_bytes(const QString &path, const QByteArray &bytes, LeftoverScan scan = LeftoverScan::AfterWrite);

// Removes the temporary files that killed writers left beside the files `written` (unlocked,
// unwritten for five minutes, as save_bytes does after each write), reading each folder once.
void remove_abandoned_temporaries(const QStringList &written);

// Writes `bytes` to a descriptor the process was given (standard output), named `name` in an
// error. Such a target cannot be replaced by renaming; where it is a regular file, a write that
// would pass the file-size limit (ulimit -f) writes nothing and fails with "File too large", and
// a write that fails part way takes back what it added to the end of the file.
[[nodiscard]] Status write_to_descriptor(int fd, const QString &name, const QByteArray &bytes);

// True when `a` and `b` name the same existing file (same device and inode, following
// symbolic links); false when either does not exist.
bool same_file(const QString &a, const QString &b);

// Files known by what they are rather than by their names: whether a name stands for one of
// them is a look-up (same_file against each one in turn would cost a pass over all of them).
class FileSet {
public:
    // Each path is looked up once; those that do not exist are left out.
    explicit FileSet(const QStringList &paths);
    // The position in `paths` of the first one that is the same file as `path`, or -1.
    int indexOf(const QString &path) const;

private:
    QHash<QByteArray, int> m_files;
};

} // namespace kpx
