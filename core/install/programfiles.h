// SPDX-License-Identifier: MIT
// Where the program finds its own files and where it keeps the settings file.
//
// Beside the program first: the build folder, or a folder the program was copied into with
// its files, as it has always been shipped. Then the install layout, relative to the
// program's folder (<prefix>/bin/kpx finds <prefix>/share/kpx and <prefix>/libexec/kpx), so an
// installed tree works wherever its prefix is moved to; no absolute folder is built in.
#pragma once

#include <QString>
#include <QStringList>

namespace kpx {

enum class ProgramFileKind {
    Data,     // the cue recordings and the help file: beside the program, then <prefix>/share/kpx
    Helper,   // helper programs (kpx-read): beside the program, then <prefix>/libexec/kpx
};

// The folders searched for a kind of file, in order, each ending in the platform's separator.
// `programDir` is the running program's folder when empty.
QStringList program_file_folders(ProgramFileKind kind, const QString &programDir = {});

// The first of those folders holding a regular file `name`; the program's own folder when none
// does (so a message about a missing file names the usual place).
QString find_program_folder(ProgramFileKind kind, const QString &name, const QString &programDir = {});
// The same folder joined with `name`.
QString find_program_file(ProgramFileKind kind, const QString &name, const QString &programDir = {});

// The user's folder for the settings file: $XDG_CONFIG_HOME/kpx, or ~/.config/kpx when that
// variable is unset, empty or not an absolute path. Ends in the platform's separator.
QString user_settings_folder();

// Whether the program may write `path` (a file or a folder): the user must be allowed to, and
// so must the owner, so a file or folder its owner made read-only counts as read-only even
// for a user (root) who could override that.
bool may_write(const QString &path);

struct SettingsLocation {
    QString read;    // the file the settings are read from at start-up (it may not exist)
    QString write;   // the file they are written to at shutdown
};

// The settings file "KPX.INI": beside the program while its folder (and the file, when there
// is one) may be written and the program is not an installed one (its files in the install
// layout); otherwise the user's own copy in `userFolder`. Until that copy
// exists, the file beside the program is read as the starting point.
SettingsLocation settings_location(const QString &programDir, const QString &userFolder);

} // namespace kpx
