// SPDX-License-Identifier: MIT
// The words of the program's reports, in one place: the text of every kind of Error, the lines
// kpx-convert prints for them, and the warnings and notices built around them.
#pragma once

#include "core/report/error.h"

#include <QString>

namespace kpx {

// What the program shows for `error` (a sentence or, for the settings file, the clause its
// notices wrap); empty for ErrorKind::Cancelled.
QString error_text(const Error &error);
// kpx-convert's line for `error`, without the program's name in front; error_text for the
// kinds it has no line of its own for.
QString error_line(const Error &error);

// The settings file's notices on standard error (after "KPX: "): a file not read at the
// start, a file not written at the end.
QString settings_not_read_notice(const Error &error);
QString settings_not_saved_notice(const Error &error);

// The warning after a paired export or the paired colour check found cells shown with a
// darker upper colour. The three places have said it in their own words since the first
// versions, and scripts and users know them, so each keeps its spelling; they live here
// side by side so that a change to one is a change seen beside the others.
enum class DowngradeWarning {
    Export,       // after an export, in a message box
    PairedCheck,  // after Colors > Check (paired), in a message box
    Terminal,     // kpx-convert, on standard error
};
QString downgrade_warning(int downgrades, DowngradeWarning where);

// Open or delete with no file chosen.
inline constexpr char kNoFileSelected[] = "No file is selected.";

} // namespace kpx
