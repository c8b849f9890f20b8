// SPDX-License-Identifier: MIT
#include "ui/common/settings.h"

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

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kpx {

namespace {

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

const std::function<void()> *follow_up(const SettingsBinding &b, SettingKey key)
{
    switch (key) {
    case SettingKey::PreviewToggle: return &b.afterPreviewToggle;
    case SettingKey::SoundToggle: return &b.afterSoundToggle;
    case SettingKey::VoiceToggle: return &b.afterVoiceToggle;
    default: return nullptr;
    }
}

// The file as a document, or why it is not read. Only a regular file is opened, and without
// waiting: a named pipe or a device under the name must not hold up the start.
struct ReadDocument {
    IniFile doc;
    QString refused;   // empty when read (or when there is no file)
};

ReadDocument read_document(const QString &path)
{
    ReadDocument out;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            out.refused = QStringLiteral("%1 cannot be read (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return out;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.refused = QStringLiteral("%1 is not a regular file").arg(path);
        return out;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        out.refused = QStringLiteral("%1 cannot be read (%2)").arg(path, file.errorString());
        return out;
    }
    const QByteArray bytes = file.read(kMaxSettingsFileSize + 1);
    if (bytes.size() > kMaxSettingsFileSize) {
        out.refused = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxSettingsFileSize);
        return out;
    }
    // Lines of two-byte characters would be taken apart and written back mangled.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        out.refused = QStringLiteral("%1 is in UTF-16, which this program does not read").arg(path);
        return out;
    }
    if (!IniFile::isUtf8(bytes)) {
        out.refused = QStringLiteral("%1 is not UTF-8 text").arg(path);
        return out;
    }
    out.doc = IniFile::parse(bytes);
    return out;
}

} // namespace

QString locate_program_dir()
{
    QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

QString load_settings_file(const QString &path, const SettingsBinding &binding)
{
    const ReadDocument read = read_document(path);
    const IniFile &doc = read.doc;
    for (const SettingInfo &info : kSettings) {
        if (const std::optional<SettingValue> v = read_setting(doc, info.key)) {
            if (const TextSetting *t = text_setting(binding, info.key); t && t->set)
                t->set(v->text);
            else if (const NumberSetting *n = number_setting(binding, info.key); n && n->set)
                n->set(v->number);
        }
        if (const std::function<void()> *after = follow_up(binding, info.key); after && *after)
            (*after)();
    }
    if (read.refused.isEmpty())
        return {};
    return read.refused + QStringLiteral("; starting with the default settings and leaving the file as it is.");
}

bool save_settings_file(const QString &path, const SettingsBinding &binding, const QString &startFrom, QString *reason)
{
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QFileInfo fi(path);
    if (fi.exists() && !may_write(path))
        return refuse(QStringLiteral("%1 is read-only").arg(path));
    if (!may_write(fi.absolutePath()))
        return refuse(QStringLiteral("%1 is read-only").arg(fi.absolutePath()));

    // A file that was not read (not a regular file, too large, UTF-16) is not ours to replace;
    // a starting point that cannot be read is only left out.
    ReadDocument read = read_document(path);
    if (!read.refused.isEmpty())
        return refuse(read.refused);
    if (!fi.exists() && !startFrom.isEmpty())
        read = read_document(startFrom);
    IniFile &doc = read.doc;
    for (const SettingInfo &info : kSettings) {
        QString value;
        if (const TextSetting *t = text_setting(binding, info.key)) {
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
    // CR LF line ends and new keys make the file grow: one the next start would refuse as too
    // large is not written, and the old one stays.
    const QByteArray bytes = doc.serialize();
    if (bytes.size() > kMaxSettingsFileSize)
        return refuse(QStringLiteral("%1 would grow past %2 bytes").arg(path).arg(kMaxSettingsFileSize));
    if (const QString error = save_bytes(path, bytes); !error.isEmpty())
        return refuse(QStringLiteral("%1 cannot be written (%2)").arg(path, error));
    return true;
}

QString load_settings(Cues &cues, const SettingsBinding &binding)
{
    const QString programDir = locate_program_dir();
    cues.setDirectory(find_program_folder(ProgramFileKind::Data, QStringLiteral("0000_001.x24"), programDir));
    set_help_file(find_program_file(ProgramFileKind::Data, QLatin1String(kHelpFileName), programDir));
    const QString notice = load_settings_file(settings_location(programDir, user_settings_folder()).read, binding);
    if (!notice.isEmpty())
        std::fprintf(stderr, "KPX: %s\n", qPrintable(notice));
    return programDir;
}

void save_settings(const QString &programDir, const SettingsBinding &binding)
{
    const SettingsLocation where = settings_location(programDir, user_settings_folder());
    if (where.write != where.read)   // the user's own copy: its folder may not exist yet
        QDir().mkpath(QFileInfo(where.write).absolutePath());
    QString reason;
    if (save_settings_file(where.write, binding, where.read, &reason))
        return;
    // A file refused at the start was reported then; anything else that stops the write is
    // reported now.
    if (read_document(where.write).refused.isEmpty() && !reason.isEmpty())
        std::fprintf(stderr, "KPX: the settings are not saved: %s.\n", qPrintable(reason));
}

void bind_text_style(SettingsBinding &binding, std::function<int()> get, std::function<void(int)> set)
{
    binding.textStyle.get = std::move(get);
    binding.textStyle.set = [set = std::move(set)](int v) {
        if (v < 0 || v > 8)
            return false;
        set(v);
        return true;
    };
}

} // namespace kpx
