/*
 * Moves settings between an INI file and the get/set callbacks of a SettingsBinding, and picks the
 * folders those files live in. Both loading and saving walk the kSettings table in order, and each
 * key is looked up first as text, then as a number. On start, load_settings finds the program
 * folder, points the cues and the help file at their data, then applies the stored values. On
 * exit, save_settings needs that same folder back, so that it resolves the same locations.
 */
#include "ui/app/settings.h"

#include "ui/common/cues.h"
#include "ui/common/helpwindow.h"
#include "core/settings/inifile.h"
#include "core/settings/settingsvalues.h"
#include "core/export/savefile.h"
#include "core/install/programfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kpx {

namespace {

// Returns a pointer into the binding, so it lasts only as long as the binding does. Null means the
// key is not a text setting, which sends callers on to number_setting.
const TextSetting *text_setting(const SettingsBinding &b, SettingKey key)
{
    switch (key) {
    case SettingKey::PCBviewer: return &b.pcbViewer;
    case SettingKey::ANSviewer: return &b.ansViewer;
    case SettingKey::BASviewer: return &b.basViewer;
    case SettingKey::PreviewToggle: return &b.previewToggle;
    case SettingKey::SigTag: return &b.sigTag;
    case SettingKey::Text: return &b.text;
    case SettingKey::Recent1: return &b.recent[0];
    case SettingKey::Recent2: return &b.recent[1];
    case SettingKey::Recent3: return &b.recent[2];
    case SettingKey::Recent4: return &b.recent[3];
    case SettingKey::Recent5: return &b.recent[4];
    default: return nullptr;
    }
}

const NumberSetting *number_setting(const SettingsBinding &b, SettingKey key)
{
    switch (key) {
    case SettingKey::SoundToggle: return &b.soundToggle;
    case SettingKey::VoiceToggle: return &b.voiceToggle;
    case SettingKey::SigTagToggle: return &b.sigTagToggle;
    case SettingKey::Font: return &b.font;
    case SettingKey::FontSize: return &b.fontSize;
    case SettingKey::TextStyle: return &b.textStyle;
    case SettingKey::PairedCells: return &b.pairedCells;
    case SettingKey::FitToCanvas: return &b.fitToCanvas;
    default: return nullptr;
    }
}

// The callback to run once this key has been handled on loading; null for keys that have none.
const std::function<void()> *follow_up(const SettingsBinding &b, SettingKey key)
{
    switch (key) {
    case SettingKey::PreviewToggle: return &b.afterPreviewToggle;
    case SettingKey::SoundToggle: return &b.afterSoundToggle;
    case SettingKey::VoiceToggle: return &b.afterVoiceToggle;
    default: return nullptr;
    }
}

// The file as a document; empty when missing, unreadable or too large to be ours.
IniFile read_document(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Asking for one byte beyond the limit tells a file of exactly the maximum size from a larger
    // one, without reading all of a huge file.
    const QByteArray bytes = file.read(kMaxSettingsFileSize + 1);
    if (bytes.size() > kMaxSettingsFileSize)
        return {};
    return IniFile::parse(bytes);
}

} // namespace

QString locate_program_dir()
{
    QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    // "/opt/kpx" gains a closing separator, while a root folder such as "/" already ends in one
    // and must not get a second.
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

void load_settings_file(const QString &path, const SettingsBinding &binding)
{
    const IniFile doc = read_document(path);
    for (const SettingInfo &info : kSettings) {
        if (const std::optional<SettingValue> v = read_setting(doc, info.key)) {
            // A setter left unbound is skipped, and a setter's refusal is ignored, so a refused
            // value leaves the current one standing.
            if (const TextSetting *t = text_setting(binding, info.key); t && t->set)
                t->set(v->text);
            else if (const NumberSetting *n = number_setting(binding, info.key); n && n->set)
                n->set(v->number);
        }
        // Runs even when the file lacks the key, so the follow-up also acts on a default value.
        if (const std::function<void()> *after = follow_up(binding, info.key); after && *after)
            (*after)();
    }
}

bool save_settings_file(const QString &path, const SettingsBinding &binding, const QString &startFrom)
{
    const QFileInfo fi(path);
    if (fi.exists() && !may_write(path))
        return false;
    if (!may_write(fi.absolutePath()))
        return false;

    // Starting from the stored document keeps lines that kSettings does not know. On a first save
    // to a new path, startFrom supplies them instead.
    IniFile doc = read_document(fi.exists() || startFrom.isEmpty() ? path : startFrom);
    for (const SettingInfo &info : kSettings) {
        QString value;
        if (const TextSetting *t = text_setting(binding, info.key)) {
            // Without a getter there is no current value, so the line already in the document
            // stays as it was.
            if (!t->get)
                continue;
            value = written_text(info.key, t->get());
        } else if (const NumberSetting *n = number_setting(binding, info.key)) {
            if (!n->get)
                continue;
            value = written_number(info.key, n->get());
        }
        doc.setValue(QString::fromLatin1(info.section), QString::fromLatin1(info.name), value);
    }
    // save_bytes reports success with an empty result.
    return save_bytes(path, doc.serialize()).isEmpty();
}

QString load_settings(Cues &cues, const SettingsBinding &binding)
{
    const QString programDir = locate_program_dir();
    cues.setDirectory(find_program_folder(ProgramFileKind::Data, QStringLiteral("0000_001.x24"), programDir));
    set_help_file(find_program_file(ProgramFileKind::Data, QLatin1String(kHelpFileName), programDir));
    load_settings_file(settings_location(programDir, user_settings_folder()).read, binding);
    return programDir;
}

void save_settings(const QString &programDir, const SettingsBinding &binding)
{
    const SettingsLocation where = settings_location(programDir, user_settings_folder());
    if (where.write != where.read)   // the user's own copy: its folder may not exist yet
        QDir().mkpath(QFileInfo(where.write).absolutePath());
    save_settings_file(where.write, binding, where.read);
}

void bind_text_style(SettingsBinding &binding, std::function<int()> get, std::function<void(int)> set)
{
    binding.textStyle.get = std::move(get);
    // Wraps the setter in a range check: 3 is passed on, while 12 returns false and never reaches
    // it.
    binding.textStyle.set = [set = std::move(set)](int v) {
        if (v < 0 || v > 8)
            return false;
        set(v);
        return true;
    };
}

} // namespace kpx
