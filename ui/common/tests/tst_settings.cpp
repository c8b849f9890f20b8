// SPDX-License-Identifier: MIT
// Loading and saving the settings file through the windows' controls: the real preferences
// dialog, and stand-ins for the open dialog's preview button and the text dialog's controls
// (built as those dialogs build them).
#include "tests/fixtures/files.h"
#include "tests/fixtures/sizelimit.h"
#include "tests/fixtures/inifiles.h"
#include "ui/common/cues.h"
#include "core/report/messages.h"
#include "ui/common/settings.h"
#include "ui/dialogs/preferencesdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kpx;
using testing::read_all;
using testing::write_all;

namespace {

// A typical case puts chosen bytes at the KPX.INI path, builds a Run whose real controls are
// reached through a SettingsBinding, loads the file into it and checks the controls. Saving cases
// then call save_settings_file with the same binding and compare the bytes on disk. The binding is
// the only link between file and widgets, so a Run has to be fully bound before the first load.
// Data-driven cases take their files from the matching _data method. Failure cases also check that
// the old file is intact and that no extra file is left in its folder.
const QByteArray &kExample = testing::kIniOptionsExample;

// What the defaults write.
const QByteArray kDefaults =
    "[Options]\r\n"
    "PCBviewer=PCBEDIT.EXE\r\n"
    "ANSviewer=THEDRAW.EXE\r\n"
    "BASviewer=VBDOS.EXE\r\n"
    "Preview_Toggle=0\r\n"
    "Sound_Toggle=1\r\n"
    "Voice_Toggle=1\r\n"
    "SigTaG=KPX\r\n"
    "SigTaG_Toggle=1\r\n"
    "[Text Tool]\r\n"
    "Font=0\r\n"
    "FontSize=4\r\n"
    "Text=\r\n"
    "TextStyle= 0\r\n";

// Accepts -1, which clears the selection, up to count() - 1. With the 29 font sizes, 28 is taken
// and 99 is refused; a refusal leaves the current index untouched, so no change signal is sent.
bool set_list_position(QComboBox *list, int v)
{
    if (v < -1 || v >= list->count())
        return false;
    list->setCurrentIndex(v);
    return true;
}

// The windows of a run, freshly created, with every key bound.
struct Run {
    // Has to be declared before prefs, which is constructed from it; members are built in
    // declaration order.
    Cues programCues;
    int textStyle = 0;             // the text dialog's TextStyle
    QList<QPair<bool, int>> cues;  // cues that got past their switch
    PreferencesDialog prefs{programCues};
    // The raw pointers below are children of this widget or of textDialog, which delete them; the
    // Run never does. Each parent must be declared before its children.
    QWidget openDialog;            // frmLoadBMP stand-in
    QPushButton *preview = new QPushButton(QStringLiteral("&Preview >>"), &openDialog);
    QWidget textDialog;            // frmText stand-in
    QComboBox *font = new QComboBox(&textDialog);
    QComboBox *size = new QComboBox(&textDialog);
    QLineEdit *message = new QLineEdit(&textDialog);
    int redraws = 0;               // the text dialog's preview redraws
    SettingsBinding binding;

    Run()
    {
        // The cues get a folder that should not exist and an alert that does nothing, so what they
        // do is observed only through the listener, which notes a voice flag and a cue number.
        programCues.setDirectory(QStringLiteral("/nonexistent-kpx-folder/"));
        programCues.setAlert([] {});
        programCues.setListener([this](bool voice, int n) { cues.append({voice, n}); });
        // The tag holds the state as text: "0" is closed, with width 345, and "1" is open, with
        // width 594.
        preview->setProperty("tag", QStringLiteral("0"));
        openDialog.resize(345, 300);
        // Twenty entries, "Font 00" to "Font 19", so index 12 is valid and 500 is not.
        for (int i = 0; i < 20; ++i)
            font->addItem(QStringLiteral("Font %1").arg(i, 2, 10, QLatin1Char('0')));
        // The index is the point size minus 4, and the text starts with a blank: index 0 is " 4",
        // index 4 is " 8" and index 28 is " 32".
        for (int pt = 4; pt <= 32; ++pt)
            size->addItem(QLatin1Char(' ') + QString::number(pt));
        // Set before the handlers are connected, so choosing the default does not count as a
        // redraw.
        size->setCurrentIndex(4);
        // The signal comes only when the index really changes, so a refused or equal value adds
        // nothing to redraws.
        QObject::connect(font, &QComboBox::currentIndexChanged, &textDialog, [this] { ++redraws; });
        QObject::connect(size, &QComboBox::currentIndexChanged, &textDialog, [this] { ++redraws; });
        QObject::connect(message, &QLineEdit::textChanged, &textDialog, [this] { ++redraws; });

        prefs.bindSettings(binding);
        binding.previewToggle = {[this] { return preview->property("tag").toString(); },
                                 [this](const QString &v) { preview->setProperty("tag", v); }};
        // Derives caption and width from the tag alone, so it gives the same result whether the
        // tag came from a file or is still the default.
        binding.afterPreviewToggle = [this] {
            const bool open = preview->property("tag").toString() == QLatin1String("1");
            preview->setText(open ? QStringLiteral("&Preview <<") : QStringLiteral("&Preview >>"));
            openDialog.resize(open ? 594 : 345, openDialog.height());
        };
        // The setter returns whether the value fitted the list, so an index out of range is
        // reported to the caller instead of clearing the selection.
        binding.font = {[this] { return font->currentIndex(); }, [this](int v) { return set_list_position(font, v); }};
        binding.fontSize = {[this] { return size->currentIndex(); }, [this](int v) { return set_list_position(size, v); }};
        binding.text = {[this] { return message->text(); }, [this](const QString &v) { message->setText(v); }};
        // textStyle has no control here; a plain int takes its place, read and written through the
        // two lambdas.
        bind_text_style(binding, [this] { return textStyle; }, [this](int v) { textStyle = v; });
    }

    // These helpers look widgets up by object name. viewer() and picture() use the result at once,
    // so the name must belong to an existing child of the matching type.
    QCheckBox *box(const char *name) { return prefs.findChild<QCheckBox *>(QLatin1String(name)); }
    QString viewer(const char *name) { return prefs.findChild<QLineEdit *>(QLatin1String(name))->text(); }
    QPixmap picture(const char *name) { return prefs.findChild<QLabel *>(QLatin1String(name))->pixmap(); }
    // Compares pixels: QPixmap has no equality operator, so both sides are turned into images
    // first.
    bool showsOn(const char *name) { return picture(name).toImage() == prefs.switchOnPicture().toImage(); }
    bool showsOff(const char *name) { return picture(name).toImage() == prefs.switchOffPicture().toImage(); }
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // One path shared by all cases, inside a folder that lasts as long as the test object.
    QString ini() const { return m_dir.filePath(QStringLiteral("KPX.INI")); }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the file of the one before.
    void init()
    {
        QFile::remove(ini());
    }

    void cleanup()
    {
        // Also takes away the named pipe that one row creates, since removal unlinks the name
        // without opening it.
        QFile::remove(ini());
    }

    void exampleFileLoadedAndWrittenByteForByte()
    {
        write_all(ini(), kExample);
        Run run;
        load_settings_file(ini(), run.binding);

        QCOMPARE(run.viewer("txtPCBViewer"), QStringLiteral("PCBEDIT.EXE"));
        QCOMPARE(run.viewer("txtANSViewer"), QStringLiteral("THEDRAW.EXE"));
        QCOMPARE(run.viewer("txtBASViewer"), QStringLiteral("VBDOS.EXE"));
        // The tag comes from the file; caption and width follow only if afterPreviewToggle ran
        // after the tag was set.
        QCOMPARE(run.preview->property("tag").toString(), QStringLiteral("1"));
        QCOMPARE(run.preview->text(), QStringLiteral("&Preview <<"));
        QCOMPARE(run.openDialog.width(), 594);
        QVERIFY(run.box("chkSound")->isChecked());
        QVERIFY(!run.box("chkVoice")->isChecked());
        QVERIFY(run.showsOn("picSoundSwitch"));
        QVERIFY(run.showsOff("picVoiceSwitch"));
        QCOMPARE(run.font->currentIndex(), 12);
        // The file stores the list index, not the point size: index 4 shows as " 8".
        QCOMPARE(run.size->currentText(), QStringLiteral(" 8"));
        QCOMPARE(run.message->text(), QStringLiteral("HELLO"));
        QCOMPARE(run.textStyle, 3);

        // Rewritten over itself, and written where no file was: the same bytes.
        QVERIFY(save_settings_file(ini(), run.binding).ok());
        QCOMPARE(read_all(ini()), kExample);
        QVERIFY(QFile::remove(ini()));
        QVERIFY(save_settings_file(ini(), run.binding).ok());
        QCOMPARE(read_all(ini()), kExample);
    }

    void noFileKeepsDefaultsAndFollowUpsStillRun()
    {
        Run run;
        // A caption that neither state uses. If it is replaced, the follow-up ran even though
        // there was nothing to read.
        run.preview->setText(QStringLiteral("caption before start-up"));
        load_settings_file(ini(), run.binding);
        QCOMPARE(run.preview->text(), QStringLiteral("&Preview >>"));
        QCOMPARE(run.openDialog.width(), 345);
        QVERIFY(run.showsOn("picSoundSwitch") && run.showsOn("picVoiceSwitch"));
        // With both toggles left at their defaults, loading must not set off any cue.
        QVERIFY(run.cues.isEmpty());
        QVERIFY(save_settings_file(ini(), run.binding).ok());
        QCOMPARE(read_all(ini()), kDefaults);
    }

    // The settings file's own edge cases, as start-up sees them.
    void edgeCases_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Names the branch of edgeCases() that checks the row; two rows may share one, as the two
        // spellings of TextStyle do.
        QTest::addColumn<QString>("check");
        QTest::newRow("Sound 0") << QByteArray("[Options]\r\nSound_Toggle=0\r\n") << "sound off";
        QTest::newRow("Voice 0, sound on") << QByteArray("[Options]\r\nSound_Toggle=1\r\nVoice_Toggle=0\r\n") << "voice off";
        QTest::newRow("TextStyle with blank") << QByteArray("[Text Tool]\r\nTextStyle= 3\r\n") << "style 3";
        QTest::newRow("TextStyle without blank") << QByteArray("[Text Tool]\r\nTextStyle=3\r\n") << "style 3";
        // 99 lies beyond the last index, 28, so index 4 stays and the list still shows " 8".
        QTest::newRow("FontSize 99") << QByteArray("[Text Tool]\r\nFontSize=99\r\n") << "size 8";
        // 0 is an index, not a size: it selects the first entry, " 4".
        QTest::newRow("FontSize 0") << QByteArray("[Text Tool]\r\nFontSize=0\r\n") << "size 4";
        QTest::newRow("Text trimmed") << QByteArray("[Text Tool]\r\nText=   HELLO  \t\r\n") << "text";
        // Lower-case names must match too, and -1 is a usable value meaning no selection.
        QTest::newRow("Font none") << QByteArray("[text tool]\r\nfont=-1\r\n") << "no font";
    }

    void edgeCases()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, check);
        write_all(ini(), file);
        Run run;
        // Taken after construction, so the difference counts only the redraws that loading causes.
        const int redrawsBefore = run.redraws;
        load_settings_file(ini(), run.binding);

        if (check == QLatin1String("sound off")) {
            QVERIFY(!run.box("chkSound")->isChecked());
            QVERIFY(run.showsOff("picSoundSwitch"));
            QVERIFY(run.cues.isEmpty());            // sound effects are off from then on
        } else if (check == QLatin1String("voice off")) {
            QVERIFY(!run.box("chkVoice")->isChecked());
            QVERIFY(run.showsOff("picVoiceSwitch"));
            QVERIFY(run.showsOn("picSoundSwitch"));
            // The sound switch is on in this row, so turning the voice off is heard as one effect;
            // the false marks it as not a voice cue.
            QCOMPARE(run.cues, (QList<QPair<bool, int>>{{false, 2}}));  // sound effect 2, once
        } else if (check == QLatin1String("style 3")) {
            QCOMPARE(run.textStyle, 3);
            QVERIFY(save_settings_file(ini(), run.binding).ok());
            // The blank after the equals sign is written whichever way the file had it.
            QVERIFY(read_all(ini()).contains("\r\nTextStyle= 3\r\n"));
        } else if (check == QLatin1String("size 8")) {
            QCOMPARE(run.size->currentText(), QStringLiteral(" 8"));
            // A refused index changes nothing, so the list sends no signal.
            QCOMPARE(run.redraws, redrawsBefore);
        } else if (check == QLatin1String("size 4")) {
            QCOMPARE(run.size->currentText(), QStringLiteral(" 4"));
            QCOMPARE(run.redraws, redrawsBefore + 1);  // the list's own handler ran
        } else if (check == QLatin1String("text")) {
            QCOMPARE(run.message->text(), QStringLiteral("HELLO"));
        } else if (check == QLatin1String("no font")) {
            QCOMPARE(run.font->currentIndex(), -1);
            QVERIFY(save_settings_file(ini(), run.binding).ok());
            // The key keeps the lower-case spelling it had in the file; saving does not turn it
            // into "Font=".
            QVERIFY(read_all(ini()).contains("\r\nfont=-1\r\n"));
        }
    }

    // Files that are no good: every unusable value keeps its default, nothing stops, and the
    // next save writes a good file.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << QByteArray();
        // Keys ahead of any section header belong to no section, so Sound_Toggle=0 must have no
        // effect.
        QTest::newRow("no sections") << QByteArray("Sound_Toggle=0\r\nFont=3\r\n");
        // Each value misses its range or is empty: the font list ends at 19, for instance, and -5
        // is below the -1 that means no selection.
        QTest::newRow("out of range") << QByteArray(
            "[Options]\r\nSound_Toggle=40000\r\nVoice_Toggle=3\r\nSigTaG_Toggle=-1\r\nPCBviewer=\r\n"
            "[Text Tool]\r\nFont=500\r\nFontSize=-5\r\nTextStyle=77\r\n");
        QTest::newRow("junk lines") << QByteArray("garbage\r\n[Options\r\n=1\r\n]]]\r\n[Text Tool]\r\nFontSize\r\n");
        // The first of two equal keys decides, even when it is unusable: 99 is refused and the 2
        // after it is not tried, so index 4 stays. Likewise the 7 hides the later 0 and the voice
        // stays on.
        QTest::newRow("duplicates") << QByteArray("[Text Tool]\r\nFontSize=99\r\nFontSize=2\r\n[Options]\r\n"
                                                  "Voice_Toggle=7\r\nVoice_Toggle=0\r\n");
    }

    void badFiles()
    {
        QFETCH(QByteArray, file);
        write_all(ini(), file);
        Run run;
        load_settings_file(ini(), run.binding);
        // The same expectations serve all rows, so a new row must contain nothing that loads
        // successfully into one of these controls.
        QVERIFY(run.box("chkSound")->isChecked());
        QVERIFY(run.box("chkVoice")->isChecked());
        QVERIFY(run.box("chkSigTag")->isChecked());
        QCOMPARE(run.viewer("txtPCBViewer"), QStringLiteral("PCBEDIT.EXE"));
        QCOMPARE(run.font->currentIndex(), 0);
        QCOMPARE(run.size->currentIndex(), 4);
        QCOMPARE(run.textStyle, 0);
        QCOMPARE(run.preview->property("tag").toString(), QStringLiteral("0"));

        QVERIFY(save_settings_file(ini(), run.binding).ok());
        // A second Run with fresh defaults shows that the saved file can be loaded again.
        Run next;
        load_settings_file(ini(), next.binding);
        QCOMPARE(next.font->currentIndex(), 0);
        // Catches a save that would blow up a small bad file.
        QVERIFY(read_all(ini()).size() < 64 * 1024);
        QVERIFY(read_all(ini()).contains("\r\nTextStyle= 0\r\n"));
    }

    // Files that are not read at all: defaults, one line saying so, and the file left as it is.
    void unreadFilesLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("file");   // empty: a named pipe
        QTest::addColumn<QString>("notice");
        QTest::newRow("named pipe") << QByteArray() << "is not a regular file";
        // Starts with valid settings, so reading just the beginning would switch the sound off;
        // the 3145728 filler bytes put it well over the limit.
        QTest::newRow("too large") << (QByteArray("[Options]\r\nSound_Toggle=0\r\n") + QByteArray(3 * 1024 * 1024, 'x'))
                                   << "is larger than 1048576 bytes";
        // The text is 27 UTF-16 units, that is 54 bytes, behind the two-byte mark. The cast keeps
        // the host's byte order, so this row relies on a little-endian machine.
        QTest::newRow("UTF-16 little-endian")
            << (QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(u"[Options]\r\nSound_Toggle=0\r\n"), 2 * 27))
            << "is in UTF-16";
        // The length is given because the zero bytes would end a C string early: 2 bytes of mark
        // and 9 characters of 2 bytes make 20.
        QTest::newRow("UTF-16 big-endian") << QByteArray("\xFE\xFF\0[\0O\0p\0t\0i\0o\0n\0s\0]", 20) << "is in UTF-16";
        // Rewritten, every byte that is not UTF-8 would become U+FFFD.
        QTest::newRow("Latin-1") << QByteArray("[Options]\r\nSound_Toggle=0\r\nSigTaG=caf\xE9\r\n") << "is not UTF-8 text";
        QByteArray junk(500000, '\0');
        // A fixed seed gives the same bytes in every run, so a failure can be repeated. At 500000
        // bytes the file stays under the size limit and is judged by its encoding.
        quint32 seed = 21;
        for (char &c : junk) c = char((seed = seed * 1103515245u + 12345u) >> 23);
        QTest::newRow("binary junk") << junk << "is not UTF-8 text";
    }

    void unreadFilesLeftAlone()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, notice);
        // A pipe without a writer would hold up a plain open for reading, which is why it is worth
        // a row.
        if (file.isEmpty())
            QCOMPARE(::mkfifo(QFile::encodeName(ini()).constData(), 0600), 0);
        else
            write_all(ini(), file);
        Run run;
        const Status read = load_settings_file(ini(), run.binding);   // a pipe must not block here
        const QString said = read.ok() ? QString() : settings_not_read_notice(read.error());
        QVERIFY2(said.contains(notice), qPrintable(said));
        QVERIFY(said.contains(QLatin1String("starting with the default settings")));
        QVERIFY(run.box("chkSound")->isChecked());
        // Changes a setting, so the save has something new to write and must still refuse.
        run.box("chkVoice")->setChecked(false);
        const Status saved = save_settings_file(ini(), run.binding, {});
        const QString reason = saved.ok() ? QString() : error_text(saved.error());
        QVERIFY(!saved.ok());
        // Saving gives the same reason as loading did.
        QVERIFY2(reason.contains(notice), qPrintable(reason));
        if (file.isEmpty()) {
            // The pipe must not have been replaced by a regular file.
            QFileInfo info(ini());
            QVERIFY(info.exists() && !info.isFile());
        } else {
            QCOMPARE(read_all(ini()), file);
        }
        // QDir::System is needed for the pipe to be listed; the single entry shows that no
        // temporary file stayed behind.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"KPX.INI"});
    }

    // A file the reader takes, but whose CR LF rewrite the next start would refuse: not written.
    void neverWritesAFileTheReaderRefuses()
    {
        // Lines end in a bare LF, so the rewrite adds one byte to each. With more than sixty
        // thousand lines that is far more than the room left below the limit.
        QByteArray file("[Other Program]\n");
        // Stops within 200 bytes of the limit; the last key line adds at most 17 bytes and the
        // tail 25, so the file itself still fits.
        while (file.size() < kMaxSettingsFileSize - 200)
            file += "key" + QByteArray::number(file.size()) + "=value\n";
        file += "[Options]\nSound_Toggle=0\n";
        QVERIFY(file.size() <= kMaxSettingsFileSize);
        write_all(ini(), file);
        Run run;
        QVERIFY(load_settings_file(ini(), run.binding).ok());
        QVERIFY(!run.box("chkSound")->isChecked());
        const Status saved = save_settings_file(ini(), run.binding, {});
        const QString reason = saved.ok() ? QString() : error_text(saved.error());
        QVERIFY(!saved.ok());
        QVERIFY2(reason.contains(QLatin1String("would grow past 1048576 bytes")), qPrintable(reason));
        QCOMPARE(read_all(ini()), file);
    }

    // A write cut by a file-size limit (as a full disk would cut it) keeps the old file.
    void failedWriteKeepsTheOldFile()
    {
        write_all(ini(), kExample);
        // The block returns its outcome as text, which is checked outside the limit.
        const QByteArray answer = testing::run_under_file_size_limit(64, [&] {
            SettingsBinding binding;
            // 200 characters in one value are enough to pass the limit of 64, whatever else is
            // written.
            binding.text = {[] { return QString(200, QLatin1Char('t')); }, [](const QString &) {}};
            const Status saved = save_settings_file(ini(), binding, {});
            return saved.ok() ? QStringLiteral("saved") : error_text(saved.error());
        }).toUtf8();
        QVERIFY2(answer.endsWith("cannot be written (File too large)"), answer.constData());
        QCOMPARE(read_all(ini()), kExample);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"KPX.INI"});
    }

    void longValuesCutAndViewersTrimmedOnSave()
    {
        write_all(ini(), "[Options]\r\nANSviewer=" + QByteArray(300, 'v') + "\r\n");
        Run run;
        load_settings_file(ini(), run.binding);
        // 300 characters are cut to 255 on loading, so the control already holds the short value.
        QCOMPARE(run.viewer("txtANSViewer"), QString(255, QLatin1Char('v')));
        run.prefs.findChild<QLineEdit *>(QStringLiteral("txtPCBViewer"))->setText(QStringLiteral("  /usr/bin/less  "));
        QVERIFY(save_settings_file(ini(), run.binding).ok());
        const QByteArray saved = read_all(ini());
        // The blanks typed around the path are dropped on the way to the file.
        QVERIFY(saved.contains("\r\nPCBviewer=/usr/bin/less\r\n"));
        QVERIFY(saved.contains("\r\nANSviewer=" + QByteArray(255, 'v') + "\r\n"));
    }

    void readOnlyFileOrFolderFailsSilently_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }

    void readOnlyFileOrFolderFailsSilently()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KPX.INI"));
        write_all(path, kExample);
        // The folder row locks the directory and leaves the file writable; the file row does the
        // opposite.
        const QString locked = folder ? dir.path() : path;
        const QFile::Permissions before = QFile::permissions(locked);
        QVERIFY(QFile::setPermissions(locked, before & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther)));
        Run run;
        load_settings_file(path, run.binding);
        run.box("chkSound")->setChecked(false);
        // A read-only file has to be refused even though its folder would allow replacing it.
        QVERIFY(!save_settings_file(path, run.binding).ok());
        // Write permission has to come back before the temporary folder can be cleared away.
        QFile::setPermissions(locked, before);
        QCOMPARE(read_all(path), kExample);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no leftovers
    }

    // The user's own copy (the program's folder being read-only) starts from the file beside
    // the program until it exists, so the lines the program does not know are carried over;
    // once it exists it is the only file read, and the file beside the program is never written.
    void userCopyStartsFromTheFileBesideTheProgram_data()
    {
        QTest::addColumn<bool>("ownExists");
        QTest::newRow("first save") << false;
        QTest::newRow("later saves") << true;
    }

    void userCopyStartsFromTheFileBesideTheProgram()
    {
        QFETCH(bool, ownExists);
        QTemporaryDir program;
        const QString beside = program.filePath(QStringLiteral("KPX.INI"));
        // The extra section is unknown to the program, so its presence in the saved copy shows
        // which file the save started from.
        const QByteArray site = kExample + "[Site]\r\nNote=kept\r\n";
        write_all(beside, site);
        if (ownExists)
            write_all(ini(), "[Options]\r\nSigTaG=OWN\r\n");
        Run run;
        load_settings_file(ownExists ? ini() : beside, run.binding);
        run.box("chkSound")->setChecked(false);
        // The third argument names the file to start from while the first does not exist yet.
        QVERIFY(save_settings_file(ini(), run.binding, beside).ok());
        const QByteArray saved = read_all(ini());
        QVERIFY(saved.contains("\r\nSound_Toggle=0\r\n"));
        // The foreign section arrives only with the first save; later saves build on the user's
        // own copy, recognised by its SigTaG.
        QCOMPARE(saved.contains("[Site]\r\nNote=kept\r\n"), !ownExists);
        QCOMPARE(saved.contains("SigTaG=OWN"), ownExists);
        QCOMPARE(read_all(beside), site);
    }

    void startUpFindsTheProgramFolder()
    {
        Run run;
        // An empty binding: only the folder handling is of interest here, not the values.
        SettingsBinding none;
        const QString programDir = load_settings(run.programCues, none);
        // The expected folder ends in a separator, so a file name can be appended directly.
        const QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator();
        QCOMPARE(programDir, dir);
        QCOMPARE(run.programCues.directory(), dir);
    }
};

// Supplies main() with the application object that the widgets need; the .moc include below is
// required because the Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
