// SPDX-License-Identifier: MIT
// What went wrong, said the same way everywhere. Every loader, the one place that writes a
// file (save_bytes), the settings file and the help file return a Result: the value, or an
// Error naming what failed, the file and the reason. The program shows an Error with
// show_error (ui/common/messages.h), kpx-convert prints error_line; the words of both come
// from one table (core/report/messages.h).
#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace kpx {

// What failed. Each kind has one text (error_text) and, where kpx-convert meets it, one line
// for the terminal (error_line).
enum class ErrorKind {
    Cancelled,        // the user stopped it: nothing to report
    OpenPicture,      // a picture cannot be opened onto the canvas
    ShowScreen,       // a console screen cannot be shown in the Console Preview
    WriteFile,        // a picture or an export cannot be written
    DeleteFile,       // the open dialog's Delete
    ListFolder,       // a folder cannot be listed (the open dialog's folder list)
    PathNotFound,     // a path typed into the open dialog does not exist
    NotAPicture,      // a file typed into the open dialog is not a picture file
    ReadHelp,         // the help file cannot be read
    ReadSettings,     // the settings file cannot be read
    SettingsNotRegular, // the settings file is not a regular file
    SettingsTooLarge, // larger than the settings file may be; reason: the limit in bytes
    SettingsUtf16,    // in UTF-16
    SettingsNotUtf8,  // not UTF-8 text
    SettingsReadOnly, // the settings file or its folder is read-only
    SettingsWouldGrow, // the new settings file would be too large; reason: the limit in bytes
    WriteSettings,    // the settings file cannot be written
};

struct Error {
    ErrorKind what = ErrorKind::Cancelled;
    QString file;     // the file or folder concerned; may be empty
    QString reason;   // the system's words ("Permission denied"), or the program's where the
                      // system has none ("The file is empty.")
};

// A value, or the Error that stopped it. On failure value() is a default T.
template <class T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error; }
    const T &value() const { return m_value; }
    T &value() { return m_value; }
    const T &operator*() const { return m_value; }
    const T *operator->() const { return &m_value; }
    // Only when !ok().
    const Error &error() const { return *m_error; }
    // The reason of a failure; empty on success.
    QString reason() const { return m_error ? m_error->reason : QString(); }
    bool cancelled() const { return m_error && m_error->what == ErrorKind::Cancelled; }

private:
    T m_value{};
    std::optional<Error> m_error;
};

// Success without a value, or the Error.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error; }
    const Error &error() const { return *m_error; }
    QString reason() const { return m_error ? m_error->reason : QString(); }
    bool cancelled() const { return m_error && m_error->what == ErrorKind::Cancelled; }

private:
    std::optional<Error> m_error;
};

using Status = Result<void>;

} // namespace kpx
