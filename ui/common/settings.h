// SPDX-License-Identifier: MIT
// Loading the settings file into the windows at start-up and writing them back at shutdown.
//
// The live settings are the controls of the windows that show them. A SettingsBinding tells
// the store how to read and set each of them; the window that owns a control fills in its
// entries (PreferencesDialog::bindSettings, bind_text_style, and the open and text dialogs at
// integration). An entry left empty is neither loaded nor written: its line in the file, if
// any, stays as it is.
#pragma once

#include "core/report/error.h"

#include <QString>

#include <functional>

namespace kpx {

class Cues;

struct TextSetting {
    std::function<QString()> get;
    std::function<void(const QString &)> set;
};

struct NumberSetting {
    std::function<int()> get;
    // Returns false when the control refuses the value (a list position outside the list,
    // a check box value other than 0, 1 or 2); the control then keeps what it had.
    std::function<bool(int)> set;
};

struct SettingsBinding {
    // "Options"
    TextSetting pcbViewer;       // PCBviewer: preferences txtPCBViewer
    TextSetting ansViewer;       // ANSviewer: preferences txtANSViewer
    TextSetting basViewer;       // BASviewer: preferences txtBASViewer
    TextSetting previewToggle;   // Preview_Toggle: the open dialog's cmdPreview tag, "1" or "0"
    NumberSetting soundToggle;   // Sound_Toggle: preferences chkSound
    NumberSetting voiceToggle;   // Voice_Toggle: preferences chkVoice
    TextSetting sigTag;          // SigTaG: preferences txtSigTag
    NumberSetting sigTagToggle;  // SigTaG_Toggle: preferences chkSigTag
    // "Text Tool"
    NumberSetting font;          // Font: text dialog cboFont position, -1 for none
    NumberSetting fontSize;      // FontSize: text dialog cboFontSize position
    TextSetting text;            // Text: text dialog txtMSG
    NumberSetting textStyle;     // TextStyle: the program-wide TextStyle
    // "KPX"
    NumberSetting pairedCells;   // PairedCells: the resample dialog's chkPaired, 0 or 1
    NumberSetting fitToCanvas;   // Fit_To_Canvas: the open dialog's chkFitToCanvas
    TextSetting recent[5];       // Recent1..Recent5: the recent files, newest first
    NumberSetting windowWidth;   // WindowWidth, WindowHeight: the main window's size when not
    NumberSetting windowHeight;  //   maximised (its client area's)
    NumberSetting windowMaximized;   // WindowMaximized: 0 or 1
    TextSetting zoom;            // Zoom: "fit", or the zoomed view's screen pixels per canvas pixel
    NumberSetting grid;          // Grid: View > Grid, 0 or 1
    NumberSetting resampleMethod;   // ResampleMethod: the resample dialog's method, a list position
    NumberSetting brightness;    // Brightness, Contrast: the resample dialog's sliders
    NumberSetting contrast;
    TextSetting displayPalette;  // DisplayPalette: View > Display Palette, by its name ("vga")
    NumberSetting sauce;         // Sauce: a SAUCE record on the ANSi and PCBoard exports, 0 or 1
    TextSetting sauceAuthor;     // SauceAuthor, SauceGroup: the record's author and group for
    TextSetting sauceGroup;      // pictures without their own

    // Run after their key has been loaded, whether the file held it or not: the open
    // dialog's preview caption and width, and the two switch pictures.
    std::function<void()> afterPreviewToggle;
    std::function<void()> afterSoundToggle;
    std::function<void()> afterVoiceToggle;
};

// The settings file is ignored when larger than this (it would be no settings file of ours)
// and then left as it is; a save that would make it larger is not written.
inline constexpr qint64 kMaxSettingsFileSize = 1024 * 1024;

// The running program's folder with a trailing separator (ProgramDir).
QString locate_program_dir();

// Start-up: finds ProgramDir (returned), the cue folder and the help file (beside the program,
// else in the install layout: find_program_folder), then loads "KPX.INI" through the binding
// from where settings_location says: beside the program, or the user's copy
// ($XDG_CONFIG_HOME/kpx) when the program's folder is read-only. A file that is not read (not
// a regular file, too large, UTF-16) is reported once on standard error.
QString load_settings(Cues &cues, const SettingsBinding &binding);
// Shutdown: writes every bound setting into that "KPX.INI" (the user's copy starts from the
// file beside the program, so lines the program does not know are kept).
void save_settings(const QString &programDir, const SettingsBinding &binding);

// The same for a given file. Loading never fails: what cannot be read keeps its default.
// Only a regular file is read, without blocking. Returns the error when a file stands under
// the name but is not read (not a regular file, larger than kMaxSettingsFileSize, UTF-16,
// not UTF-8, unreadable; settings_not_read_notice words it); success when it was read or
// there is none.
Status load_settings_file(const QString &path, const SettingsBinding &binding);
// Fails when nothing was written: read-only file or folder, a file the loader does not read
// (left as it is), a result the loader would refuse, or a failed write (the system's words).
// The old file is then left byte for byte. When `path` does not exist yet, the lines of
// `startFrom` (if given and readable) are its starting point.
[[nodiscard]] Status save_settings_file(const QString &path, const SettingsBinding &binding,
                                        const QString &startFrom = {});

// Binds TextStyle to the text dialog's style; stored styles outside 0 to 8 are refused.
void bind_text_style(SettingsBinding &binding, std::function<int()> get, std::function<void(int)> set);

} // namespace kpx
