// SPDX-License-Identifier: MIT
#include "core/imaging/paths.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace kpx {

namespace {

// Builds and takes apart path text without touching the disk, except for the folder check, which
// opens the folder. The extension functions first find where the file name starts, so that a dot
// in a folder's name does not count.
bool is_separator(QChar c)
{
    return c == QDir::separator() || c == QLatin1Char('/');
}

// Where the file name part of `path` starts.
qsizetype name_start(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (is_separator(path[i])) return i + 1;
    return 0;
}

} // namespace

QString with_separator(const QString &folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    if (!native.isEmpty() && is_separator(native.back())) return native;
    return native + QDir::separator();
}

QString join_path(const QString &folder, const QString &name)
{
    return with_separator(folder) + name;
}

QString proposal_case(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUpper();
#else
    return path;
#endif
}

QString with_extension(const QString &path, const QString &extension)
{
    const qsizetype start = name_start(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the name's first character: /a.b/c and /a/.rc both count as having
    // no extension and get one appended, giving /a/.rc.ANS for the second.
    if (dot > start) return path.left(dot + 1) + extension;
    return path + QLatin1Char('.') + extension;
}

QString extension_of(const QString &path)
{
    const qsizetype start = name_start(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > start ? path.mid(dot + 1) : QString();
}

Status folder_readable(const QString &folder)
{
    std::error_code error;
    // Constructing the iterator already opens the folder; given an error_code, it reports a
    // refusal there instead of throwing.
    std::filesystem::directory_iterator it(QFile::encodeName(folder).toStdString(), error);
    if (!error) return {};
    return Error{ErrorKind::ListFolder, folder, QString::fromLocal8Bit(error.message())};
}

} // namespace kpx
