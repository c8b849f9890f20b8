// SPDX-License-Identifier: MIT
// The program's version, from the project's version in CMake: "1.0.0".
#pragma once

#include <QString>

namespace kpx {

inline QString version_number()
{
    return QStringLiteral("%1.%2.%3").arg(KPX_VERSION_MAJOR).arg(KPX_VERSION_MINOR).arg(KPX_VERSION_PATCH);
}

// As the splash and the about box show it: "v1.0.0".
inline QString version_text() { return QLatin1Char('v') + version_number(); }

} // namespace kpx
