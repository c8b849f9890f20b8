// Starting the user's viewer or editor on a file just exported.
#pragma once

#include <QString>

namespace kpx {

inline constexpr char kViewerNotFound[] =
    "Viewer not found. Check preferences, try full 'path/viewername.exe'.";

// The command used when the settings give none for `key` ("ANSviewer", "PCBviewer",
// "BASviewer"); empty for an unknown key.
QString default_viewer_command(const char *key);

// Starts `command` (a program, optionally followed by arguments; quotes group words) with
// `file`, made absolute, appended as one more argument (so that a name starting with "-" is
// never read as an option), without a shell and without waiting. Returns false
// when the command is empty or the program cannot be started.
bool launch_viewer(const QString &command, const QString &file);

} // namespace kpx
