// SPDX-License-Identifier: MIT
#include "core/settings/settingsvalues.h"

#include <cmath>
#include <limits>

namespace kpx {

// Ties each setting key to its section, name, read rule and write rule, and holds the conversions
// that apply those rules. A read goes from the IniFile lookup through a length cut to stored text,
// trimmed text or a 16-bit number. A write only turns a value into text; handing it to
// IniFile::setValue is left to the caller. The one shared state is this constant table, whose rows
// must stand in the order of SettingKey, because lookups use the key's numeric value as the row
// index.
const std::array<SettingInfo, kSettingCount> kSettings = {{
    {SettingKey::PCBviewer, "Options", "PCBviewer", SettingRead::AsStored, SettingWrite::Trimmed},
    {SettingKey::ANSviewer, "Options", "ANSviewer", SettingRead::AsStored, SettingWrite::Trimmed},
    {SettingKey::BASviewer, "Options", "BASviewer", SettingRead::AsStored, SettingWrite::Trimmed},
    {SettingKey::PreviewToggle, "Options", "Preview_Toggle", SettingRead::Trimmed, SettingWrite::Trimmed},
    {SettingKey::SoundToggle, "Options", "Sound_Toggle", SettingRead::Number, SettingWrite::Number},
    {SettingKey::VoiceToggle, "Options", "Voice_Toggle", SettingRead::Number, SettingWrite::Number},
    {SettingKey::SigTag, "Options", "SigTaG", SettingRead::AsStored, SettingWrite::Trimmed},
    {SettingKey::SigTagToggle, "Options", "SigTaG_Toggle", SettingRead::Number, SettingWrite::Number},
    {SettingKey::Font, "Text Tool", "Font", SettingRead::Number, SettingWrite::Number},
    {SettingKey::FontSize, "Text Tool", "FontSize", SettingRead::Number, SettingWrite::Number},
    {SettingKey::Text, "Text Tool", "Text", SettingRead::Trimmed, SettingWrite::Trimmed},
    {SettingKey::TextStyle, "Text Tool", "TextStyle", SettingRead::Number, SettingWrite::BlankNumber},
    {SettingKey::PairedCells, "KPX", "PairedCells", SettingRead::Number, SettingWrite::Number},
    {SettingKey::FitToCanvas, "KPX", "Fit_To_Canvas", SettingRead::Number, SettingWrite::Number},
    {SettingKey::Recent1, "KPX", "Recent1", SettingRead::Trimmed, SettingWrite::Trimmed},
    {SettingKey::Recent2, "KPX", "Recent2", SettingRead::Trimmed, SettingWrite::Trimmed},
    {SettingKey::Recent3, "KPX", "Recent3", SettingRead::Trimmed, SettingWrite::Trimmed},
    {SettingKey::Recent4, "KPX", "Recent4", SettingRead::Trimmed, SettingWrite::Trimmed},
    {SettingKey::Recent5, "KPX", "Recent5", SettingRead::Trimmed, SettingWrite::Trimmed},
    {SettingKey::WindowWidth, "KPX", "WindowWidth", SettingRead::Number, SettingWrite::Number},
    {SettingKey::WindowHeight, "KPX", "WindowHeight", SettingRead::Number, SettingWrite::Number},
    {SettingKey::WindowMaximized, "KPX", "WindowMaximized", SettingRead::Number, SettingWrite::Number},
    {SettingKey::Zoom, "KPX", "Zoom", SettingRead::Trimmed, SettingWrite::Trimmed},
    {SettingKey::Grid, "KPX", "Grid", SettingRead::Number, SettingWrite::Number},
    {SettingKey::ResampleMethod, "KPX", "ResampleMethod", SettingRead::Number, SettingWrite::Number},
    {SettingKey::Brightness, "KPX", "Brightness", SettingRead::Number, SettingWrite::Number},
    {SettingKey::Contrast, "KPX", "Contrast", SettingRead::Number, SettingWrite::Number},
    {SettingKey::DisplayPalette, "KPX", "DisplayPalette", SettingRead::Trimmed, SettingWrite::Trimmed},
    {SettingKey::Sauce, "KPX", "Sauce", SettingRead::Number, SettingWrite::Number},
    {SettingKey::SauceAuthor, "KPX", "SauceAuthor", SettingRead::Trimmed, SettingWrite::Trimmed},
    {SettingKey::SauceGroup, "KPX", "SauceGroup", SettingRead::Trimmed, SettingWrite::Trimmed},
}};

const SettingInfo &setting_info(SettingKey key)
{
    // Font is the ninth enumerator, so its value 8 picks row 8. The index is not range-checked, so
    // the key must be a real enumerator.
    return kSettings[size_t(key)];
}

namespace {

bool is_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Cuts a text to its first kMaxSettingLength characters, never splitting a surrogate pair.
QString cut(const QString &s)
{
    if (s.size() <= kMaxSettingLength)
        return s;
    qsizetype n = kMaxSettingLength;
    // A high surrogate in the last kept place has lost its partner to the cut, so it goes too: a
    // pair at positions 254 and 255 leaves 254 characters.
    if (s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n);
}

} // namespace

// Scans sign, whole digits and fraction by hand, rounds the magnitude and puts the sign back last,
// so negative numbers round like positive ones.
std::optional<int> profile_number(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    // Whole part: digits only; anything beyond 16 bits is out of range however long it is.
    double whole = 0;
    bool any = false;
    for (; i < t.size() && is_digit(t[i]); ++i) {
        any = true;
        // Digits past this bound are consumed but not added, so the sum stays below 10000000 for
        // input of any length, yet far outside 16 bits.
        if (whole < 1e6)
            whole = whole * 10 + (t[i].unicode() - '0');
    }
    // Fraction: only whether it is below, at or above one half matters.
    int fractionSign = 0; // -1 below one half, 0 exactly one half (or none), +1 above
    bool hasFraction = false;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        const qsizetype digitsStart = j;
        while (j < t.size() && is_digit(t[j])) ++j;
        // A point counts only with a digit after it; "5." is still 5 through its whole part.
        if (j > digitsStart) {
            any = true;
            hasFraction = true;
            const QStringView f = t.mid(digitsStart, j - digitsStart);
            if (f[0] < QLatin1Char('5'))
                fractionSign = -1;
            else if (f[0] > QLatin1Char('5'))
                fractionSign = 1;
            else {
                // A leading 5 is exactly one half unless a later digit is not zero: "2.500" stays
                // a tie, "2.501" lies above.
                fractionSign = 0;
                for (qsizetype k = 1; k < f.size(); ++k)
                    if (f[k] != QLatin1Char('0')) { fractionSign = 1; break; }
            }
        }
    }
    // A lone sign or plain junk reads as 0, not as nothing.
    if (!any)
        return 0;
    double magnitude = whole;
    if (hasFraction) {
        // A tie moves up only from an odd whole part: 3.5 becomes 4, 2.5 stays 2.
        if (fractionSign > 0 || (fractionSign == 0 && std::fmod(whole, 2.0) != 0))
            magnitude += 1;
    }
    const double value = negative ? -magnitude : magnitude;
    // Checked after rounding, so 32767.5 has become 32768 and is refused, while -32768.5 has gone
    // to the even -32768 and passes.
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return int(value);
}

std::optional<SettingValue> read_setting(const IniFile &file, SettingKey key)
{
    const SettingInfo &info = setting_info(key);
    const std::optional<QString> stored =
        file.value(QString::fromLatin1(info.section), QString::fromLatin1(info.name));
    if (!stored || stored->isEmpty())
        return std::nullopt;
    // The cut comes before the conversion, so digits past the limit never reach profile_number().
    const QString text = cut(*stored);
    SettingValue v;
    switch (info.read) {
    case SettingRead::AsStored:
        v.text = text;
        break;
    case SettingRead::Trimmed:
        v.text = text.trimmed();
        break;
    case SettingRead::Number: {
        const std::optional<int> n = profile_number(text);
        // An out-of-range number drops the setting; it is not clamped.
        if (!n)
            return std::nullopt;
        v.number = *n;
        break;
    }
    }
    return v;
}

// The key is not needed, since each text row of the table is written trimmed, even those read as
// stored.
QString written_text(SettingKey, const QString &text)
{
    return text.trimmed();
}

QString written_number(SettingKey key, int number)
{
    // 3 becomes " 3" and -1 stays "-1"; TextStyle is the only row with this rule.
    if (setting_info(key).write == SettingWrite::BlankNumber && number >= 0)
        return QLatin1Char(' ') + QString::number(number);
    return QString::number(number);
}

} // namespace kpx
