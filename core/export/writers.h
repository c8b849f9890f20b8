// SPDX-License-Identifier: MIT
// The console-screen writers: pure functions from a canvas to the bytes of an export file.
#pragma once

#include "core/canvas/canvas.h"
#include "core/console/sauce.h"

#include <QByteArray>
#include <QPoint>
#include <optional>
#include <span>

namespace kpx {

enum class ExportFormat { Ansi46, Ansi23, Pcb23, Bas23, Pcb46, Bas46, Ice23 };

// When an export ends with a SAUCE record.
enum class SauceUse {
    Never,       // a program, not a screen (BASIC)
    OnRequest,   // when the user asks for it (ExportOptions::sauce)
    Always,      // the file needs it to be drawn right (iCE colours)
};

// What the program needs to know about each export, in menu order of the Export submenu.
struct ExportFormatInfo {
    ExportFormat format;
    const char *cliName;         // kpx-convert --format
    const char *menuName;        // objectName of the menu entry
    const char *menuCaption;
    const char *dialogCaption;   // save dialog caption
    const char *extension;       // with its dot, upper case
    const char *viewerKey;       // settings key of the viewer to start
    const char *defaultViewer;   // that setting's value when the settings file has none
    const char *emptyNameMessage; // nullptr: an empty name ends the export silently
    bool paired;                 // two pixels per cell (23 lines)
    bool stopsAtInvalidColor;    // "Invalid Color." and no file
    bool reportsDowngrades;      // "Warning -- n partial color downgrade(s)."
    bool pairedReduction;        // backgrounds are the 8 dark colours: a reduction keeps to
                                 // Paired cells unless told otherwise
    SauceUse sauce;
    std::uint8_t sauceFileType;  // SAUCE FileType (DataType 1, character)
    std::uint8_t sauceFlags;     // TFlags: iCE, letter spacing, aspect
    const char *sauceFont;       // TInfoS: the font a viewer draws it with ("" for none)
};

std::span<const ExportFormatInfo> export_formats();
const ExportFormatInfo &export_format_info(ExportFormat format);
// The format whose cliName is `name`, or nullptr.
const ExportFormatInfo *export_format_by_cli_name(QByteArrayView name);

struct ExportResult {
    QByteArray bytes;          // the file; when invalidColor is set, the cells before the stop,
                               // which no caller writes (a write is all or nothing)
    int downgrades = 0;        // cells shown with a darker upper colour (paired formats)
    bool invalidColor = false; // stopped at the first pixel outside the 16 colours
    QPoint invalidAt{-1, -1};  // that pixel
};

ExportResult write_export(ExportFormat format, const Canvas &canvas);

// What an export carries besides the picture.
struct ExportOptions {
    bool sauce = false;            // end with a SAUCE record where the format allows one
    console::SauceTags tags;       // its title, author and group
    QDate date;                    // its date: the day of the export
};

// The SAUCE record the export of `format` ends with under `options`; nothing when it gets none.
std::optional<console::SauceRecord> export_sauce(const ExportFormatInfo &format, const ExportOptions &options);

// The file an export writes: write_export's bytes, then the SAUCE record when it gets one
// (a stopped export gets none: it is not written).
ExportResult export_file(ExportFormat format, const Canvas &canvas, const ExportOptions &options);

// The canvas for a UTF-8 terminal: 23 lines of 78 paired cells, every pixel in its own colour
// (bright backgrounds as SGR 100-107, so nothing is downgraded). A cell follows the paired rule
// with the downgrade left out: a space on black, a full block for two equal colours, else a
// lower or upper half block (U+2584, U+2580) with the normal colour as the background where
// there is one. Colours are set per line, only where they change: SGR 30-37 / 90-97 for the
// foreground, 40-47 / 100-107 for the background. Every line ends with ESC "[0m" and LF, so the
// terminal keeps its own colours afterwards. A pixel outside the 16 colours stops it as it
// stops the paired exports (the line written so far still ends with the reset). Not in the
// Export menu: it is for kpx-convert.
ExportResult write_utf8_screen(const Canvas &canvas);

} // namespace kpx
