// SPDX-License-Identifier: MIT
// Settings file bytes, as a user's disk may hold them, through the INI reader and every value
// conversion; then the save at shutdown and the next start-up's load. Checks that nothing a
// file holds breaks the reader's promises: values are one line without NULs, at most the
// longest length, numbers in 16 bits, and a saved file reads back as it was saved.
#include "core/settings/inifile.h"
#include "core/settings/settingsvalues.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (ok) return;
    std::fprintf(stderr, "settings invariant broken: %s\n", what);
    std::abort();
}

using Values = std::array<std::optional<kpx::SettingValue>, kpx::kSettingCount>;

Values read_all(const kpx::IniFile &file)
{
    Values values;
    for (const kpx::SettingInfo &info : kpx::kSettings) {
        auto &v = values[size_t(info.key)];
        v = kpx::read_setting(file, info.key);
        if (!v) continue;
        check(v->text.size() <= kpx::kMaxSettingLength, "value longer than the longest length");
        check(!v->text.contains(QLatin1Char('\0')), "value holds a NUL");
        check(!v->text.contains(QLatin1Char('\n')) && !v->text.contains(QLatin1Char('\r')),
              "value holds a line break");
        check(v->number >= -32768 && v->number <= 32767, "number outside 16 bits");
    }
    return values;
}

bool same(const Values &a, const Values &b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].has_value() != b[i].has_value()) return false;
        if (a[i] && (a[i]->text != b[i]->text || a[i]->number != b[i]->number)) return false;
    }
    return true;
}

// The shutdown save: every key that has a value written back the way the program writes it.
QByteArray save(kpx::IniFile file, const Values &values)
{
    for (const kpx::SettingInfo &info : kpx::kSettings) {
        const auto &v = values[size_t(info.key)];
        if (!v) continue;
        const QString text = info.write == kpx::SettingWrite::Trimmed
                                 ? kpx::written_text(info.key, v->text)
                                 : kpx::written_number(info.key, v->number);
        file.setValue(QString::fromLatin1(info.section), QString::fromLatin1(info.name), text);
    }
    return file.serialize();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const kpx::IniFile first = kpx::IniFile::parse(bytes);
    const QByteArray unchanged = first.serialize();
    check(kpx::IniFile::parse(unchanged).serialize() == unchanged, "a rewrite changes on rereading");
    const Values loaded = read_all(first);
    check(same(loaded, read_all(kpx::IniFile::parse(unchanged))), "values change when rewritten unchanged");

    // Save, load, save again: from the first save on, the file and its values stay put.
    const QByteArray saved = save(first, loaded);
    const kpx::IniFile second = kpx::IniFile::parse(saved);
    const Values reloaded = read_all(second);
    const QByteArray savedAgain = save(second, reloaded);
    check(savedAgain == saved, "saving what was loaded changes the file");
    check(same(reloaded, read_all(kpx::IniFile::parse(savedAgain))), "values change from save to save");
    return 0;
}
