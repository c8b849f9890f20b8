// SPDX-License-Identifier: MIT
#include "core/install/programfiles.h"

#include "core/settings/settingsvalues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Set by the build from the install layout (GNUInstallDirs): the data and helper folders as
// seen from the folder the programs are installed in.
#ifndef KPX_DATA_FROM_BIN
#define KPX_DATA_FROM_BIN "../share/kpx"
#endif
#ifndef KPX_HELPER_FROM_BIN
#define KPX_HELPER_FROM_BIN "../libexec/kpx"
#endif

namespace kpx {

namespace {

QString with_trailing_separator(const QString &folder)
{
    QString dir = QDir::toNativeSeparators(folder);
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

} // namespace

QStringList program_file_folders(ProgramFileKind kind, const QString &programDir)
{
    const QString beside = QDir::cleanPath(programDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                : QDir::fromNativeSeparators(programDir));
    const char *installed = kind == ProgramFileKind::Data ? KPX_DATA_FROM_BIN : KPX_HELPER_FROM_BIN;
    return {with_trailing_separator(beside),
            with_trailing_separator(QDir::cleanPath(beside + QLatin1Char('/') + QLatin1String(installed)))};
}

QString find_program_folder(ProgramFileKind kind, const QString &name, const QString &programDir)
{
    const QStringList folders = program_file_folders(kind, programDir);
    for (const QString &folder : folders)
        if (QFileInfo(folder + name).isFile())
            return folder;
    return folders.first();
}

QString find_program_file(ProgramFileKind kind, const QString &name, const QString &programDir)
{
    return find_program_folder(kind, name, programDir) + name;
}

QString user_settings_folder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return with_trailing_separator(QDir::cleanPath(base + QStringLiteral("/kpx")));
}

bool may_write(const QString &path)
{
    const QFile::Permissions p = QFileInfo(path).permissions();
    return (p & QFileDevice::WriteOwner) && (p & QFileDevice::WriteUser);
}

SettingsLocation settings_location(const QString &programDir, const QString &userFolder)
{
    const QString beside = with_trailing_separator(programDir) + QLatin1String(kSettingsFileName);
    // An installed program (its help file in the install layout, not beside it) never writes
    // into its bin folder, even for root, who may write there.
    const bool installed = find_program_folder(ProgramFileKind::Data, QStringLiteral("KPX-32.HLP"), programDir)
        != with_trailing_separator(programDir);
    if (!installed && may_write(programDir) && (!QFileInfo::exists(beside) || may_write(beside)))
        return {beside, beside};
    const QString own = with_trailing_separator(userFolder) + QLatin1String(kSettingsFileName);
    return {QFileInfo::exists(own) ? own : beside, own};
}

} // namespace kpx
