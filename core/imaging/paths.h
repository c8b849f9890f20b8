// SPDX-License-Identifier: MIT
// Path text as the file dialogs and commands show and propose it.
#pragma once

#include "core/report/error.h"

#include <QString>

namespace kpx {

// `folder` followed by the platform's separator unless it already ends in one.
QString with_separator(const QString &folder);

// `folder` joined with `name` by the platform's separator.
QString join_path(const QString &folder, const QString &name);

// The form a proposed or loaded name takes: upper case where file names are case-blind
// (Windows), unchanged where case tells files apart.
QString proposal_case(const QString &path);

// `path` with its extension replaced by `extension` (no dot), or given one when its file name
// has none: C:\PIC\CAT.BMP and "ANS" give C:\PIC\CAT.ANS.
QString with_extension(const QString &path, const QString &extension);

// The extension of `path` without its dot, as written; empty when it has none.
QString extension_of(const QString &path);

// Whether the folder can be listed; an ErrorKind::ListFolder error with the system's reason
// when it cannot.
Status folder_readable(const QString &folder);

} // namespace kpx
