// SPDX-License-Identifier: MIT
#include "core/export/viewer.h"

#include "core/export/writers.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstring>

namespace kpx {

// Picks the viewer for an exported file and starts outside ones. Default commands come from the
// format table, where the first row with a matching key decides. launch_viewer does not recognise
// the built-in setting, so use_built_in_viewer has to be asked first.
QString default_viewer_command(const char *key)
{
    if (!key) return {};
    for (const ExportFormatInfo &info : export_formats())
        if (std::strcmp(key, info.viewerKey) == 0) return QString::fromLatin1(info.defaultViewer);
    return {};
}

bool use_built_in_viewer(const QString &command)
{
    const QString trimmed = command.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String(kBuiltInViewer), Qt::CaseInsensitive) == 0) return true;
    // The whole setting is compared: "thedraw.exe" matches and then depends on the PATH search,
    // while "THEDRAW.EXE /x" matches nothing and counts as an outside command.
    for (const char *key : {"ANSviewer", "PCBviewer", "BASviewer"})
        if (trimmed.compare(default_viewer_command(key), Qt::CaseInsensitive) == 0)
            return QStandardPaths::findExecutable(trimmed).isEmpty();
    return false;
}

bool launch_viewer(const QString &command, const QString &file)
{
    QStringList arguments = QProcess::splitCommand(command);
    // A blank command splits into an empty list, on which takeFirst must not be called.
    if (arguments.isEmpty() || arguments.first().isEmpty()) return false;
    const QString program = arguments.takeFirst();
    // Always an absolute path: a name starting with "-" would otherwise read as an option.
    arguments << QFileInfo(file).absoluteFilePath();
    return QProcess::startDetached(program, arguments);
}

} // namespace kpx
