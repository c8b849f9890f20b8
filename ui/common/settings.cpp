// SPDX-License-Identifier: MIT
#include "ui/common/settings.h"

#include "ui/common/cues.h"
#include "ui/common/helpwindow.h"
#include "core/settings/inifile.h"
#include "core/settings/settingsvalues.h"
#include "core/export/savefile.h"
#include "core/report/messages.h"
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

// Finds the binding's entry for a key whose value is text, or null for any other key. The pointer
// leads into `b` and is good only as long as `b` is. Loading and saving both ask here first and
// try number_setting next, so a key belongs in one of the two switches; a new setting needs a case
// in one of them to be loaded.
const TextSetting *text_setting(const SettingsBinding &b, SettingKey key)
{
    switch (key) {
    case SettingKey::PCBviewer: return &b.pcbViewer;
    case SettingKey::ANSviewer: return &b.ansViewer;
    case SettingKey::BASviewer: return &b.basViewer;
    case SettingKey::PreviewToggle: return &b.previewToggle;
    case SettingKey::SigTag: return &b.sigTag;
    case SettingKey::Text: return &b.text;
    // The keys count from 1 and the array from 0: Recent1, the newest file, is recent[0].
    case SettingKey::Recent1: return &b.recent[0];
    case SettingKey::Recent2: return &b.recent[1];
    case SettingKey::Recent3: return &b.recent[2];
    case SettingKey::Recent4: return &b.recent[3];
    case SettingKey::Recent5: return &b.recent[4];
    case SettingKey::Zoom: return &b.zoom;
    case SettingKey::DisplayPalette: return &b.displayPalette;
    case SettingKey::SauceAuthor: return &b.sauceAuthor;
    case SettingKey::SauceGroup: return &b.sauceGroup;
    default: return nullptr;
    }
}

// The counterpart of text_setting for values held as whole numbers, including the switches and
// list positions. Null means that the key is not a number.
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
    case SettingKey::WindowWidth: return &b.windowWidth;
    case SettingKey::WindowHeight: return &b.windowHeight;
    case SettingKey::WindowMaximized: return &b.windowMaximized;
    case SettingKey::Grid: return &b.grid;
    case SettingKey::ResampleMethod: return &b.resampleMethod;
    case SettingKey::Brightness: return &b.brightness;
    case SettingKey::Contrast: return &b.contrast;
    case SettingKey::Sauce: return &b.sauce;
    default: return nullptr;
    }
}

// The action to run once a key has been dealt with in loading; null for the keys that need none.
// The function pointed to may itself be empty, so callers test both.
const std::function<void()> *follow_up(const SettingsBinding &b, SettingKey key)
{
    switch (key) {
    case SettingKey::PreviewToggle: return &b.afterPreviewToggle;
    case SettingKey::SoundToggle: return &b.afterSoundToggle;
    case SettingKey::VoiceToggle: return &b.afterVoiceToggle;
    default: return nullptr;
    }
}

// The file as a document, or why it is not read (no file is an empty document). Only a
// regular file is opened, and without waiting: a named pipe or a device under the name must
// not hold up the start.
Result<IniFile> read_document(const QString &path)
{
    const auto refused = [&path](ErrorKind what, const QString &reason = {}) { return Error{what, path, reason}; };
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file counts as an empty document. Other failures, such as a denied
        // permission, are errors, so that saving does not replace a file that could not be read.
        if (errno != ENOENT) return refused(ErrorKind::ReadSettings, QString::fromLocal8Bit(std::strerror(errno)));
        return IniFile();
    }
    struct stat st;
    // The check is made on the open descriptor and not on the path, so the file examined is the
    // one read below. A directory can be opened for reading too and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refused(ErrorKind::SettingsNotRegular);
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor on every later return; if open() fails
    // it has not taken it over, so it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refused(ErrorKind::ReadSettings, file.errorString());
    }
    // One byte beyond the limit is enough to tell that a file is too large, without reading the
    // rest: 1048576 bytes pass, 1048577 are refused.
    const QByteArray bytes = file.read(kMaxSettingsFileSize + 1);
    if (bytes.size() > kMaxSettingsFileSize) return refused(ErrorKind::SettingsTooLarge, QString::number(kMaxSettingsFileSize));
    // Lines of two-byte characters would be taken apart and written back mangled.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return refused(ErrorKind::SettingsUtf16);
    // Bytes FF and FE occur in no UTF-8 text, so the UTF-16 test has to come first for such files
    // to get their own error.
    if (!IniFile::isUtf8(bytes)) return refused(ErrorKind::SettingsNotUtf8);
    return IniFile::parse(bytes);
}

} // namespace

QString locate_program_dir()
{
    QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    // "/opt/kpx" becomes "/opt/kpx/", while the root "/" already ends in the separator and stays
    // as it is.
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

// Goes through kSettings in table order and hands each value found to its control. The loop runs
// even when reading failed, so the follow-ups still take place; the error is returned only at the
// end.
Status load_settings_file(const QString &path, const SettingsBinding &binding)
{
    const Result<IniFile> read = read_document(path);
    const IniFile &doc = read.value();
    for (const SettingInfo &info : kSettings) {
        // A key without a value leaves its control untouched, and so does an entry without a
        // setter. A number the control refuses is dropped silently: the setter's answer is not
        // used.
        if (const std::optional<SettingValue> v = read_setting(doc, info.key)) {
            if (const TextSetting *t = text_setting(binding, info.key); t && t->set)
                t->set(v->text);
            else if (const NumberSetting *n = number_setting(binding, info.key); n && n->set)
                n->set(v->number);
        }
        // Comes after the setter, so the follow-up sees the loaded value, and outside the test
        // above, so it also runs for a key the file lacks.
        if (const std::function<void()> *after = follow_up(binding, info.key); after && *after)
            (*after)();
    }
    if (read.ok())
        return {};
    return read.error();
}

// Merges into the existing document instead of writing a new one: permissions are checked, the old
// file is read, the bound values are put in, the size is tested, and only then is anything
// written. Each earlier return therefore leaves the old file alone.
Status save_settings_file(const QString &path, const SettingsBinding &binding, const QString &startFrom)
{
    const QFileInfo fi(path);
    if (fi.exists() && !may_write(path))
        return Error{ErrorKind::SettingsReadOnly, path, {}};
    if (!may_write(fi.absolutePath()))
        return Error{ErrorKind::SettingsReadOnly, fi.absolutePath(), {}};

    // A file that was not read (not a regular file, too large, UTF-16) is not ours to replace;
    // a starting point that cannot be read is only left out.
    Result<IniFile> read = read_document(path);
    if (!read.ok())
        return read.error();
    // The starting point counts only while there is no file at `path`; later saves build on that
    // file's own lines.
    if (!fi.exists() && !startFrom.isEmpty())
        read = read_document(startFrom);
    IniFile &doc = read.value();
    for (const SettingInfo &info : kSettings) {
        QString value;
        if (const TextSetting *t = text_setting(binding, info.key)) {
            // Skipping setValue for an entry without a getter is what keeps its old line in the
            // file.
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
    // The same limit and comparison as in read_document, so a file written here is not refused for
    // its size at the next start.
    if (bytes.size() > kMaxSettingsFileSize)
        return Error{ErrorKind::SettingsWouldGrow, path, QString::number(kMaxSettingsFileSize)};
    // The error is made anew to name the settings file and the settings action; only the reason is
    // kept from save_bytes.
    if (const Status written = save_bytes(path, bytes); !written.ok())
        return Error{ErrorKind::WriteSettings, path, written.reason()};
    return {};
}

// The program folder comes first because the cue folder, the help file and the settings location
// are all worked out from it. A settings file that cannot be read does not stop the start; it only
// leaves a line on standard error. The caller keeps the returned folder for save_settings.
QString load_settings(Cues &cues, const SettingsBinding &binding)
{
    const QString programDir = locate_program_dir();
    // The cue folder is looked up by the name of one file.
    cues.setDirectory(find_program_folder(ProgramFileKind::Data, QStringLiteral("0000_001.x24"), programDir));
    set_help_file(find_program_file(ProgramFileKind::Data, QLatin1String(kHelpFileName), programDir));
    const Status read = load_settings_file(settings_location(programDir, user_settings_folder()).read, binding);
    if (!read.ok())
        std::fprintf(stderr, "KPX: %s\n", qPrintable(settings_not_read_notice(read.error())));
    return programDir;
}

void save_settings(const QString &programDir, const SettingsBinding &binding)
{
    const SettingsLocation where = settings_location(programDir, user_settings_folder());
    if (where.write != where.read)   // the user's own copy: its folder may not exist yet
        QDir().mkpath(QFileInfo(where.write).absolutePath());
    // When both locations are the same, the starting point is the target itself and adds nothing;
    // it matters for the first save of a user's own copy.
    const Status saved = save_settings_file(where.write, binding, where.read);
    if (saved.ok())
        return;
    // A file refused at the start was reported then; anything else that stops the write is
    // reported now.
    if (read_document(where.write).ok())
        std::fprintf(stderr, "KPX: %s\n", qPrintable(settings_not_saved_notice(saved.error())));
}

// `get` is stored as it is, while `set` is wrapped in a range check. Both are moved into the
// binding, so whatever they refer to must live as long as the binding is used.
void bind_text_style(SettingsBinding &binding, std::function<int()> get, std::function<void(int)> set)
{
    binding.textStyle.get = std::move(get);
    binding.textStyle.set = [set = std::move(set)](int v) {
        // The lowest and highest styles, 0 and 8, pass; -1 or 9 returns false without calling
        // `set`, so the current style stays.
        if (v < 0 || v > 8)
            return false;
        set(v);
        return true;
    };
}

} // namespace kpx
