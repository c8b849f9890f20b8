// Writing a finished file: all or nothing, so a failed write never damages a file that
// already stood under that name.
#pragma once

#include <QByteArray>
#include <QString>

namespace kpx {

// Writes `bytes` to `path` through a temporary file that replaces it on success (a device or
// pipe, which has nothing to lose, is written directly).
// Returns an empty string on success, otherwise the system's reason.
QString save_bytes(const QString &path, const QByteArray &bytes);

} // namespace kpx
