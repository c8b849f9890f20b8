// SPDX-License-Identifier: MIT
#include "core/report/messages.h"

#include <QDir>


namespace kpx {

namespace {

// One row a kind. In the texts, %1 is the file and %2 the reason.
struct ErrorText {
    ErrorKind what;
    const char *text;           // what the program shows
    const char *textWithoutFile; // the same when no file is named; nullptr: as `text`
    const char *line;           // kpx-convert's line; nullptr: as `text`
};

// The settings rows end without a full stop because the notices below wrap them in a longer
// sentence. A row may leave out a marker, and that part is then not shown: ListFolder gives the
// reason alone.
constexpr ErrorText kErrorTexts[] = {
    {ErrorKind::Cancelled, "", nullptr, nullptr},
    {ErrorKind::OpenPicture, "Error. %1: %2", "Error. %2", "%1: %2"},
    {ErrorKind::ShowScreen, "Error. %1 cannot be shown (%2).", nullptr, nullptr},
    {ErrorKind::WriteFile, "Error. %1 cannot be written (%2).", nullptr, "%1: cannot write: %2"},
    {ErrorKind::DeleteFile, "%1 could not be deleted (%2).", nullptr, nullptr},
    {ErrorKind::ListFolder, "%2", nullptr, nullptr},
    {ErrorKind::PathNotFound, "%1 does not exist.", nullptr, nullptr},
    {ErrorKind::NotAPicture, "%1 is not a picture file.", nullptr, nullptr},
    {ErrorKind::ReadHelp, "Help is not available: the help file \"%1\" could not be read (%2).", nullptr, nullptr},
    {ErrorKind::ReadSettings, "%1 cannot be read (%2)", nullptr, nullptr},
    {ErrorKind::SettingsNotRegular, "%1 is not a regular file", nullptr, nullptr},
    {ErrorKind::SettingsTooLarge, "%1 is larger than %2 bytes", nullptr, nullptr},
    {ErrorKind::SettingsUtf16, "%1 is in UTF-16, which this program does not read", nullptr, nullptr},
    {ErrorKind::SettingsNotUtf8, "%1 is not UTF-8 text", nullptr, nullptr},
    {ErrorKind::SettingsReadOnly, "%1 is read-only", nullptr, nullptr},
    {ErrorKind::SettingsWouldGrow, "%1 would grow past %2 bytes", nullptr, nullptr},
    {ErrorKind::WriteSettings, "%1 cannot be written (%2)", nullptr, nullptr},
};

// A kind without a row gets the first one, Cancelled, and so an empty text. That row must stay
// first, and a new ErrorKind needs a row of its own to be reported.
const ErrorText &row_for(ErrorKind what)
{
    for (const ErrorText &row : kErrorTexts)
        if (row.what == what) return row;
    return kErrorTexts[0];
}

// `pattern` with %1 and %2 replaced in one pass, so that a "%2" inside a file name stays.
QString fill(const char *pattern, const QString &file, const QString &reason)
{
    const QString text = QString::fromUtf8(pattern);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bound is tested before the next character is read, so a "%" that ends the pattern is
        // copied as it is, like one before any other character.
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && (text[i + 1] == QLatin1Char('1') || text[i + 1] == QLatin1Char('2'))) {
            out += text[i + 1] == QLatin1Char('1') ? file : reason;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString shown_file(const Error &error)
{
    // A picture is named as the system's own file dialogs name it.
    return error.what == ErrorKind::OpenPicture ? QDir::toNativeSeparators(error.file) : error.file;
}

} // namespace

QString error_text(const Error &error)
{
    const ErrorText &row = row_for(error.what);
    // An empty file name is not enough to switch: where textWithoutFile is null, the usual text is
    // filled with an empty name. OpenPicture without a file gives "Error. No file is selected."
    // this way, with no stray colon.
    const char *pattern = error.file.isEmpty() && row.textWithoutFile ? row.textWithoutFile : row.text;
    return fill(pattern, shown_file(error), error.reason);
}

QString error_line(const Error &error)
{
    const ErrorText &row = row_for(error.what);
    // A kind's own line takes the file name as stored, without the separators of shown_file, and
    // has no form for a missing name: OpenPicture with an empty file gives ": " and the reason.
    return row.line ? fill(row.line, error.file, error.reason) : error_text(error);
}

QString settings_not_read_notice(const Error &error)
{
    return error_text(error) + QStringLiteral("; starting with the default settings and leaving the file as it is.");
}

QString settings_not_saved_notice(const Error &error)
{
    // A single arg() call does not scan the text it inserts, so a "%1" in a file name survives.
    return QStringLiteral("the settings are not saved: %1.").arg(error_text(error));
}

QString downgrade_warning(int downgrades, DowngradeWarning where)
{
    static const char avoidInProgram[] =
        " To avoid downgrades, reduce the picture with \"Paired cells\" on in Edit > Resample.";
    // Terminal leaves the switch for the last return, which names command-line options in place of
    // the menu hint.
    switch (where) {
    case DowngradeWarning::Export:
        return QStringLiteral("Warning --  %1 partial color downgrade(s).").arg(downgrades) + QLatin1String(avoidInProgram);
    case DowngradeWarning::PairedCheck:
        return QStringLiteral("Warning: %1 partial color downgrade(s).").arg(downgrades) + QLatin1String(avoidInProgram);
    case DowngradeWarning::Terminal:
        break;
    }
    return QStringLiteral("Warning -- %1 partial color downgrade(s). --dither with --paired avoids them.").arg(downgrades);
}

} // namespace kpx
