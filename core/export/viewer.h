// SPDX-License-Identifier: MIT
// Starting the user's viewer or editor on a file just exported.
#pragma once

#include <QString>

namespace kpx {

inline constexpr char kViewerNotFound[] =
    "Viewer not found. Check preferences, try full 'path/viewername.exe'.";

// The command used when the settings give none for `key` ("ANSviewer", "PCBviewer",
// "BASviewer"); empty for an unknown key.
QString default_viewer_command(const char *key);

// The viewer setting that asks for the program's own Console Preview.
inline constexpr char kBuiltInViewer[] = "(built-in)";

// Whether an export is shown in the Console Preview instead of starting `command`: the
// setting is empty or blank, is "(built-in)", or is one of the stock DOS viewers
// (THEDRAW.EXE, PCBEDIT.EXE, VBDOS.EXE, in any case, alone) and no program of that name is on
// PATH. Any other command is started, and reported when it cannot be.
bool use_built_in_viewer(const QString &command);

// Starts `command` (a program, optionally followed by arguments; quotes group words) with
// `file`, made absolute, appended as one more argument (so that a name starting with "-" is
// never read as an option), without a shell and without waiting. Returns false
// when the command is empty or the program cannot be started.
bool launch_viewer(const QString &command, const QString &file);

} // namespace kpx
