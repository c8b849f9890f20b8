// SPDX-License-Identifier: MIT
// Reading a console-screen file back into the text screen it shows: ANSI escape sequences,
// PCBoard @X codes and the BASIC subroutines of the exports. Each loader takes any bytes:
// sequences it does not know are skipped, a code cut short is shown as the text it is, and
// nothing makes a screen longer than kMaxLines.
#pragma once

#include "core/console/consolescreen.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <optional>

namespace kpx::console {

enum class FileKind { Ansi, PCBoard, Basic };

// ".ANS", ".PCB" or ".BAS" in any case; nothing for other names.
std::optional<FileKind> file_kind_for(const QString &fileName);

// ANSI: SGR 0/1/5/7 (and their resets), 30-37, 40-47, 90-97, 100-107; cursor moves A B C D
// H f G s u, erase J K. ESC with any other byte is skipped, and so is every other control
// sequence. CR returns, LF starts the next line, 0x1A ends the file (a SAUCE record may follow).
Screen read_ansi(QByteArrayView bytes);
// PCBoard: "@X" and two hexadecimal digits (background, foreground) set the colours, "@CLS@"
// clears the screen; any other "@" is text. ANSI sequences in such a file work as above.
Screen read_pcboard(QByteArrayView bytes);
// BASIC: CLS, COLOR f[,b], PRINT of strings, CHR$(n) and numbers with ; and , LOCATE r[,c],
// WIDTH c[,r]; statements separated by ':', REM and ' comments; every other statement is
// skipped (SUB, END SUB, calls).
Screen read_basic(QByteArrayView bytes);

// Any of the three; a SAUCE record at the end (with its comments and the 1Ah before it) is left out.
Screen read_console_file(QByteArrayView bytes, FileKind kind);

// A file larger than this is not a console screen; the preview refuses it.
inline constexpr qint64 kMaxConsoleFileSize = 4 * 1024 * 1024;
// The processor time a read may take, as a picture's decode may: a file of kMaxConsoleFileSize
// takes a fraction of it, since every byte costs at most one line's cells.
inline constexpr int kConsoleReadCpuMs = 2000;

// Why a read stopped before the end of the file.
enum class ReadStop { None, Cancelled, TooSlow };
struct ConsoleRead {
    Screen screen;
    ReadStop stop = ReadStop::None;
};
// read_console_file for a thread of its own: it looks at `*cancel` (when given) and at the
// processor time it has taken every few thousand bytes, and stops when either says so.
ConsoleRead read_console_file(QByteArrayView bytes, FileKind kind, const std::atomic<bool> *cancel);

} // namespace kpx::console
