// SPDX-License-Identifier: MIT
// The program's settings as data: which keys the settings file holds, in which section and
// order, how a stored text becomes a value and how a value is written back.
#pragma once

#include "core/settings/inifile.h"

#include <QString>

#include <array>
#include <optional>

namespace kpx {

inline constexpr char kSettingsFileName[] = "KPX.INI";

enum class SettingKey {
    PCBviewer, ANSviewer, BASviewer, PreviewToggle, SoundToggle, VoiceToggle, SigTag,
    SigTagToggle, Font, FontSize, Text, TextStyle, PairedCells,
    FitToCanvas, Recent1, Recent2, Recent3, Recent4, Recent5,
    WindowWidth, WindowHeight, WindowMaximized, Zoom, Grid, ResampleMethod, Brightness, Contrast,
    DisplayPalette, Sauce, SauceAuthor, SauceGroup,
};
inline constexpr int kSettingCount = 31;

enum class SettingRead {
    AsStored,   // the text as the file holds it
    Trimmed,    // blanks at both ends removed
    Number,     // profile_number()
};
enum class SettingWrite {
    Trimmed,      // text, blanks at both ends removed
    Number,       // decimal, no blank
    BlankNumber,  // decimal with one leading blank when not negative ("TextStyle= 3")
};

struct SettingInfo {
    SettingKey key;
    const char *section;
    const char *name;
    SettingRead read;
    SettingWrite write;
};

// The keys in file order: the "Options" keys, the "Text Tool" keys, then the keys of this
// program's own section "KPX" (settings the original file never had): the resample dialog's
// paired cells, the open dialog's "Fit to canvas", the recent files, the main window's size,
// zoom and grid, the resample dialog's method, brightness and contrast, the display palette, and the SAUCE record of the
// exports (on or off, the author and group).
extern const std::array<SettingInfo, kSettingCount> kSettings;
const SettingInfo &setting_info(SettingKey key);

// Longest value taken from the file; the rest is cut off.
inline constexpr int kMaxSettingLength = 255;

// A number as the settings file holds it: blanks at both ends removed, the leading decimal
// number taken ("12abc" is 12, "abc" is 0, "2.5" is 2, "3.5" is 4: a fraction of exactly one
// half goes to the even neighbour), which must fit in 16 bits; nothing when it does not.
std::optional<int> profile_number(QStringView text);

// A value read from the file, converted as its key says. Nothing when the key is missing,
// empty, or (for numbers) out of the 16-bit range.
struct SettingValue {
    QString text;   // AsStored / Trimmed keys
    int number = 0; // Number keys
};
std::optional<SettingValue> read_setting(const IniFile &file, SettingKey key);

// The text written for a key: `text` for text keys, `number` for number keys.
QString written_text(SettingKey key, const QString &text);
QString written_number(SettingKey key, int number);

} // namespace kpx
