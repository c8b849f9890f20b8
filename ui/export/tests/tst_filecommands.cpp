// SPDX-License-Identifier: MIT
// The File menu's commands end to end, with the dialogs driven as a user would: open real
// pictures, export each format, Save As, the colour checks, the viewer start and the ways a
// write can fail.
#include "tests/fixtures/files.h"
#include "core/canvas/document.h"
#include "ui/common/cues.h"
#include "core/export/colorcheck.h"
#include "ui/export/colorchecks.h"
#include "ui/export/filecommands.h"
#include "core/export/viewer.h"
#include "core/export/writers.h"
#include "ui/dialogs/filelists.h"
#include "ui/dialogs/opendialog.h"
#include "core/imaging/pictureloader.h"
#include "ui/dialogs/resampledialog.h"
#include "ui/dialogs/savedialog.h"
#include "tests/fixtures/dialogdriver.h"
#include "ui/export/previewwindow.h"
#include "core/console/sauce.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace kpx;

namespace {

// The Console Preview's picture in the screen's own pixels (above 100 % the window holds it in
// device pixels, each screen pixel a block of them).
QImage preview_picture(const QWidget *window)
{
    const QPixmap p = window->findChild<QLabel *>(QStringLiteral("imgScreen"))->pixmap();
    return p.toImage().scaled(p.deviceIndependentSize().toSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

const QString kCorpus = testing::corpus_dir();
// The end of every downgrade warning: how to avoid them.
const QString kAvoid = QStringLiteral(" To avoid downgrades, reduce the picture with \"Paired cells\" on in Edit > Resample.");

using testing::read_all;

// A step for the open dialog: select `name` and press OK (or Cancel for an empty name).
ModalDriver::Step choose_file(const QString &name)
{
    return [name](QWidget *w) {
        auto *dialog = qobject_cast<OpenDialog *>(w);
        QVERIFY(dialog);
        if (name.isEmpty()) {
            dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
            return;
        }
        auto *files = dialog->findChild<FileList *>(QStringLiteral("File1"));
        const QList<QListWidgetItem *> items = files->findItems(name, Qt::MatchExactly);
        if (items.isEmpty()) {
            ModalDriver::close(w);
            QFAIL(qPrintable(QStringLiteral("not listed: ") + name));
        }
        files->setCurrentItem(items.first());
        items.first()->setSelected(true);
        dialog->findChild<QPushButton *>(QStringLiteral("cmdLoadBMP"))->click();
    };
}

// A step for the save dialog: remember what it proposes, then type `name` and press OK (or
// Cancel when `name` is null).
struct SaveStep {
    QString caption, pattern, proposal;
    ModalDriver::Step step(const QString &name)
    {
        return [this, name](QWidget *w) {
            auto *dialog = qobject_cast<SaveDialog *>(w);
            QVERIFY(dialog);
            caption = dialog->windowTitle();
            pattern = dialog->findChild<FileList *>(QStringLiteral("File1"))->pattern();
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("txtSaveName"));
            proposal = edit->text();
            if (name.isNull()) {
                dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
                return;
            }
            edit->setText(name);
            dialog->findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
        };
    }
};

// A step for the question before exporting foreign colours: press the button of that name.
ModalDriver::Step answer_reduce_question(const char *button)
{
    return [button](QWidget *w) {
        QCOMPARE(w->objectName(), QStringLiteral("kpxReduceFirst"));
        w->findChild<QPushButton *>(QLatin1String(button))->click();
    };
}

// A console-colour canvas with `downgrades` cells whose two bright colours differ.
void paint_console_canvas(Canvas &canvas, int downgrades)
{
    for (int y = 0; y < Canvas::Height; ++y)
        for (int x = 0; x < Canvas::Width; ++x) canvas.drawDot({x, y}, console_rgb((x / 5 + y / 3) % 8));
    for (int i = 0; i < downgrades; ++i) {
        canvas.drawDot({10 + 3 * i, 20}, console_rgb(8));    // dark grey over light red
        canvas.drawDot({10 + 3 * i, 21}, console_rgb(12));
    }
}

} // namespace

class TstFileCommands : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_pictures;   // Logo.bmp, arrow.ico, beef.wmf, broken.bmp
    QString m_out;        // exports go here
    QString m_recorder;   // a viewer that records its arguments
    QString m_record;

    QStringList recordedArguments()
    {
        const QList<QByteArray> parts = read_all(m_record).split('\0');
        QStringList args;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) args << QString::fromUtf8(parts[i]);
        return args;
    }

    struct Fixture {
        Cues cues;
        Document doc;
        QWidget main;
        OpenDialog open{cues, doc, &main};
        QStringList viewerKeys;
        QString viewer;
        FileCommands files{doc, cues, &main, [this]() -> OpenDialog & { return open; }, [this](const char *key) {
                               viewerKeys << QString::fromLatin1(key);
                               return viewer;
                           }};
        QSignalSpy canvasChanged{&doc, &Document::changed};
        QSignalSpy titleChanged{&doc, &Document::titleChanged};
        QSignalSpy saveEntry{&files, &FileCommands::saveEntryEnabled};
        ColorChecks checks{doc, &main};   // follows the pictures the document receives, as in the main window
        QSignalSpy notice{&checks, &ColorChecks::noticeVisibilityChanged};
    };

private slots:
    void initTestCase()
    {
        kpx::set_picture_reader(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-read"));   // the program's folder
        QVERIFY(m_tmp.isValid());
        if (!QFileInfo(kCorpus).isDir()) QSKIP("no corpus");
        m_pictures = m_tmp.filePath(QStringLiteral("My Pictures"));
        m_out = m_tmp.filePath(QStringLiteral("out"));
        QDir().mkpath(m_pictures);
        QDir().mkpath(m_out);
        QVERIFY(QFile::copy(kCorpus + QStringLiteral("/bmp/bmpsuite/g/rgb24.bmp"), m_pictures + QStringLiteral("/Logo.bmp")));
        QVERIFY(QFile::copy(kCorpus + QStringLiteral("/ico/nsis/arrow-install.ico"), m_pictures + QStringLiteral("/arrow.ico")));
        QVERIFY(QFile::copy(kCorpus + QStringLiteral("/wmf/clipart-libreoffice-odk/beef.wmf"), m_pictures + QStringLiteral("/beef.WMF")));
        // A wide picture in each raster format Qt writes, an SVG drawing and a two-frame GIF.
        QImage wide(300, 100, QImage::Format_RGB32);
        for (int y = 0; y < wide.height(); ++y)
            for (int x = 0; x < wide.width(); ++x) wide.setPixel(x, y, qRgb(x * 255 / 299, 90, 255 - y * 2));
        for (const char *format : {"png", "jpg", "webp", "tiff"})
            QVERIFY2(wide.save(m_pictures + QStringLiteral("/wide.") + QLatin1String(format)), format);
        QFile svg(m_pictures + QStringLiteral("/lines.svg"));
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='3000' height='1000' viewBox='0 0 300 100'>"
                  "<rect width='300' height='100' fill='#0000aa'/><rect y='40' width='300' height='20' fill='#ffff55'/></svg>");
        svg.close();
        QFile gif(m_pictures + QStringLiteral("/blink.gif"));
        QVERIFY(gif.open(QIODevice::WriteOnly));
        gif.write(QByteArray::fromHex("47494638396102000200800000ff00000000ff21ff0b4e45545343415045322e300301000000"
                                      "21f90404640000002c00000000020002000002030408140021f90404640000002c0000000002"
                                      "0002000002034c9814003b"));
        gif.close();
        QFile broken(m_pictures + QStringLiteral("/broken.bmp"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("BM this is not really a bitmap");
        broken.close();

        m_record = m_tmp.filePath(QStringLiteral("args.bin"));
        m_recorder = m_tmp.filePath(QStringLiteral("viewer.sh"));
        QFile script(m_recorder);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + QFile::encodeName(m_record) + ".tmp'\nmv '"
                     + QFile::encodeName(m_record) + ".tmp' '" + QFile::encodeName(m_record) + "'\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }

    // Every test starts with an empty export folder, so that no name is taken by an earlier one.
    void init()
    {
        QFile::remove(m_record);
        for (const QFileInfo &file : QDir(m_out).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(file.filePath());
    }

    void openPicture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("notice");
        QTest::newRow("bitmap") << "Logo.bmp" << 1 << "Logo" << false << true;
        QTest::newRow("icon") << "arrow.ico" << 2 << "arrow" << true << false;
        QTest::newRow("metafile") << "beef.WMF" << 3 << "beef" << false << true;
    }

    // With "Fit to canvas" unticked the picture lands at natural size in the top-left corner
    // over the background; the names keep their case; the open is one undo step and the notice
    // follows.
    void openPicture()
    {
        QFETCH(QString, file);
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(bool, icon);
        QFETCH(bool, notice);
        Fixture f;
        f.doc.canvas().setBackgroundColor(console_rgb(1));
        f.open.setFolder(m_pictures);
        f.open.setFitToCanvas(false);
        f.open.findChild<QComboBox *>(QStringLiteral("cboFileType"))->setCurrentIndex(type);
        ModalDriver driver;
        driver.run({choose_file(file)});
        f.files.openImport();
        QVERIFY(driver.done() && driver.unexpected.isEmpty());

        const QString path = m_pictures + QLatin1Char('/') + file;
        const QImage picture = load_picture(path).value();
        QVERIFY(!picture.isNull());
        Canvas expected;
        expected.setBackgroundColor(console_rgb(1));
        expected.setBasePicture(picture);
        QCOMPARE(f.doc.canvas().image(), expected.image());
        // Independently: a pixel inside the picture and one beyond it.
        for (const QPoint p : {QPoint(0, 0), QPoint(5, 3), QPoint(31, 31)})
            if (qAlpha(picture.pixel(p)) == 255) QCOMPARE(f.doc.canvas().rgbAt(p.x(), p.y()), picture.pixel(p));
        if (picture.width() < Canvas::Width) QCOMPARE(f.doc.canvas().rgbAt(79, 0), console_rgb(1));

        QCOMPARE(f.doc.fileName(), path);
        QCOMPARE(f.doc.fileTitle(), title);
        QCOMPARE(f.titleChanged.size(), 1);
        QCOMPARE(f.titleChanged[0][0].toString(),
                 QStringLiteral("KPX [") + path + (icon ? QStringLiteral("] -Not Saved") : QStringLiteral("]")));
        QCOMPARE(f.saveEntry.size(), icon ? 0 : 1);
        QVERIFY(f.canvasChanged.size() >= 1);
        QCOMPARE(f.doc.undoCount(), 1);   // one step, and the picture counts as saved
        QVERIFY(!f.doc.isModified());
        QCOMPARE(f.notice.size(), 1);
        QCOMPARE(f.notice[0][0].toBool(), notice);
    }

    void openEveryFormatFitted_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QRect>("box");   // where the picture lands; empty: as loaded, top-left
        QTest::newRow("bmp") << "Logo.bmp" << QRect(0, 3, 78, 39);
        QTest::newRow("ico, fits") << "arrow.ico" << QRect();
        QTest::newRow("gif, first frame") << "blink.gif" << QRect();
        QTest::newRow("wmf") << "beef.WMF" << QRect(9, 0, 59, 46);
        QTest::newRow("png") << "wide.png" << QRect(0, 10, 78, 26);
        QTest::newRow("jpeg") << "wide.jpg" << QRect(0, 10, 78, 26);
        QTest::newRow("webp") << "wide.webp" << QRect(0, 10, 78, 26);
        QTest::newRow("tiff") << "wide.tiff" << QRect(0, 10, 78, 26);
        QTest::newRow("svg") << "lines.svg" << QRect(0, 10, 78, 26);
    }

    // "All pictures" (the first type, chosen at start) lists every format; with "Fit to
    // canvas" ticked (its default) a picture larger than the canvas lands scaled and centred in
    // the exported area, and smaller ones as they are.
    void openEveryFormatFitted()
    {
        QFETCH(QString, file);
        QFETCH(QRect, box);
        Fixture f;
        f.doc.canvas().setBackgroundColor(console_rgb(4));
        QVERIFY(f.open.fitToCanvas());
        QCOMPARE(f.open.windowTitle(), QStringLiteral("Select a Picture to Open"));
        f.open.setFolder(m_pictures);
        ModalDriver driver;
        driver.run({choose_file(file)});
        f.files.openImport();
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        const QString path = m_pictures + QLatin1Char('/') + file;
        QCOMPARE(f.doc.fileName(), path);

        const QRgb background = console_rgb(4) | 0xFF000000u;
        if (box.isEmpty()) {
            Canvas expected;
            expected.setBackgroundColor(console_rgb(4));
            expected.setBasePicture(load_picture(path).value());
            QCOMPARE(f.doc.canvas().image(), expected.image());
            if (file.endsWith(QLatin1String(".gif"))) QCOMPARE(f.doc.canvas().rgbAt(0, 0), qRgb(255, 0, 0));
            return;
        }
        QRect covered;
        for (int y = 0; y < Canvas::Height; ++y)
            for (int x = 0; x < Canvas::Width; ++x)
                if (f.doc.canvas().rgbAt(x, y) != background) covered |= QRect(x, y, 1, 1);
        if (file.endsWith(QLatin1String(".WMF")))
            QVERIFY2(box.contains(covered) && covered.width() > 50, qPrintable(QStringLiteral("%1,%2 %3x%4").arg(covered.x()).arg(covered.y()).arg(covered.width()).arg(covered.height())));
        else
            QCOMPARE(covered, box);
        if (file == QLatin1String("lines.svg")) {   // drawn at the fitted size: crisp bands
            QCOMPARE(f.doc.canvas().rgbAt(40, 11), qRgb(0, 0, 0xaa));
            QCOMPARE(f.doc.canvas().rgbAt(40, 22), qRgb(0xff, 0xff, 0x55));
        }
    }

    // The corpus photos opened fitted and resampled in the program give the canvas
    // kpx-convert --fit gives, pixel for pixel (compared through the one-pixel-per-cell
    // export, which shows every exported pixel): with Floyd-Steinberg, and with the resample
    // dialog's default method, with paired cells as the dialog has them.
    void fittedPhotosMatchTheConverter_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<int>("method");   // -1: the dialog's default
        QTest::addColumn<QString>("ditherName");
        const QStringList photos = QDir(kCorpus + QStringLiteral("/photos")).entryList(QDir::Files, QDir::Name);
        for (const QString &photo : photos) {
            QTest::newRow(qPrintable(photo + QStringLiteral(" floyd"))) << photo << 1 << QStringLiteral("floyd");
            QTest::newRow(qPrintable(photo + QStringLiteral(" default"))) << photo << -1 << QStringLiteral("none");
        }
    }

    void fittedPhotosMatchTheConverter()
    {
        QFETCH(QString, photo);
        QFETCH(int, method);
        QFETCH(QString, ditherName);
        Fixture f;
        ResampleDialog resample(f.cues, &f.main);
        f.open.setFolder(kCorpus + QStringLiteral("/photos"));
        ModalDriver driver;
        bool paired = false;
        driver.run({choose_file(photo), [method, &paired](QWidget *w) {
                        if (method >= 0)
                            w->findChild<QAbstractButton *>(QStringLiteral("optDitherType_%1").arg(method))->click();
                        paired = w->findChild<QCheckBox *>(QStringLiteral("chkPaired"))->isChecked();
                        w->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
                    }});
        f.files.openImport();
        // As Edit > Resample: the drawn image is reduced and becomes the picture.
        f.doc.canvas().makeDrawnImageBase();
        const std::optional<QImage> reduced = resample.run(f.doc.canvas().basePicture());
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QVERIFY(reduced);
        f.doc.edit([&](Canvas &c) { c.setBasePicture(*reduced); });

        const QString out = m_out + QStringLiteral("/photo.ans");
        QProcess convert;
        convert.start(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-convert"),
                      {QStringLiteral("--fit"), paired ? QStringLiteral("--paired") : QStringLiteral("--no-paired"),
                       QStringLiteral("--dither"), ditherName, QStringLiteral("--format"),
                       QStringLiteral("ans46"), kCorpus + QStringLiteral("/photos/") + photo, out});
        QVERIFY(convert.waitForFinished(60000));
        QCOMPARE(convert.exitCode(), 0);
        QCOMPARE(write_export(ExportFormat::Ansi46, f.doc.canvas()).bytes, read_all(out));
    }

    // The command line's FILE and dropped files open as Open/Import does; a file that cannot
    // be read gives the usual message and leaves the canvas as it was.
    void openFileDirectly()
    {
        Fixture f;
        ModalDriver driver;
        driver.run({driver.message()});
        QVERIFY(!f.files.openFile(m_pictures + QStringLiteral("/broken.bmp")));
        QVERIFY(driver.done());
        QVERIFY2(driver.messages.value(0).startsWith(QStringLiteral("Error. ") + m_pictures + QStringLiteral("/broken.bmp: The picture cannot be read (")),
                 qPrintable(driver.messages.value(0)));
        QCOMPARE(f.doc.canvas().image(), Canvas().image());
        QVERIFY(!f.doc.canUndo());
        QVERIFY(f.files.recentFiles().isEmpty());

        QVERIFY(f.files.openFile(m_pictures + QStringLiteral("/wide.png")));
        QCOMPARE(f.doc.fileName(), m_pictures + QStringLiteral("/wide.png"));
        QCOMPARE(f.doc.canvas().rgbAt(40, 0), qRgb(0, 0, 0));          // fitted: the band is centred
        QVERIFY(f.doc.canvas().rgbAt(40, 20) != qRgb(0, 0, 0));
        QCOMPARE(f.open.folder(), m_pictures);                          // the open dialog follows
        QVERIFY(f.doc.canUndo());   // one step back to the empty canvas
    }

    // The last five pictures opened, newest first, no duplicates; one that is gone is
    // reported and taken off the list, the canvas untouched.
    void recentFiles()
    {
        Fixture f;
        QSignalSpy changed(&f.files, &FileCommands::recentFilesChanged);
        const QStringList names = {"wide.png", "wide.jpg", "wide.webp", "wide.tiff", "lines.svg", "Logo.bmp", "wide.png"};
        for (const QString &name : names) QVERIFY(f.files.openFile(m_pictures + QLatin1Char('/') + name));
        auto at = [this](const char *name) { return m_pictures + QLatin1Char('/') + QLatin1String(name); };
        QCOMPARE(f.files.recentFiles(), (QStringList{at("wide.png"), at("Logo.bmp"), at("lines.svg"), at("wide.tiff"), at("wide.webp")}));
        QCOMPARE(changed.last()[0].toStringList(), f.files.recentFiles());

        const QString gone = m_tmp.filePath(QStringLiteral("gone.png"));
        QVERIFY(QFile::copy(at("wide.png"), gone));
        QVERIFY(f.files.openFile(gone));
        QVERIFY(QFile::remove(gone));
        f.files.openFile(at("arrow.ico"));
        const QImage before = f.doc.canvas().image();
        QCOMPARE(f.files.recentFiles().value(1), gone);
        ModalDriver driver;
        driver.run({driver.message()});
        f.files.openRecent(1);
        QVERIFY(driver.done());
        QCOMPARE(driver.messages, QStringList{gone + QStringLiteral(" is no longer there; it is taken off the list.")});
        QVERIFY(!f.files.recentFiles().contains(gone));
        QCOMPARE(f.files.recentFiles().size(), 4);
        QCOMPARE(f.doc.canvas().image(), before);

        f.files.openRecent(1);   // wide.png, opened from the list
        QCOMPARE(f.doc.fileName(), at("wide.png"));
        QCOMPARE(f.files.recentFiles().first(), at("wide.png"));
    }

    // A file that cannot be read: "Error. " and the reason, the dialog comes back, Cancel
    // leaves the canvas as it was (no undo step) but still runs the colour check.
    void openFailureThenCancel()
    {
        Fixture f;
        paint_console_canvas(f.doc.canvas(), 0);
        f.doc.canvas().makeDrawnImageBase();
        const QImage before = f.doc.canvas().image();
        f.open.setFolder(m_pictures);
        ModalDriver driver;
        driver.run({choose_file(QStringLiteral("broken.bmp")), driver.message(), choose_file(QString())});
        f.files.openImport();
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QCOMPARE(driver.messages.size(), 1);
        QVERIFY2(driver.messages[0].startsWith(QStringLiteral("Error. ") + m_pictures + QStringLiteral("/broken.bmp: The picture cannot be read (")),
                 qPrintable(driver.messages[0]));
        QCOMPARE(f.doc.canvas().image(), before);
        QVERIFY(f.doc.fileName().isEmpty());
        QCOMPARE(f.doc.fileTitle(), QStringLiteral("UNTITLED"));
        QCOMPARE(f.titleChanged.size(), 0);
        QCOMPARE(f.doc.undoCount(), 0);
        QCOMPARE(f.notice.size(), 1);
        QCOMPARE(f.notice[0][0].toBool(), false);
    }

    void exportEachFormat_data()
    {
        QTest::addColumn<int>("format");
        for (const ExportFormatInfo &info : export_formats())
            QTest::newRow(info.cliName) << int(info.format);
    }

    // Through the save dialog to the file, byte for byte the writer's, then the warning and
    // the viewer with the file as its one argument.
    void exportEachFormat()
    {
        QFETCH(int, format);
        const ExportFormatInfo &info = export_format_info(ExportFormat(format));
        Fixture f;
        f.viewer = m_recorder;
        paint_console_canvas(f.doc.canvas(), 2);
        f.open.setFolder(m_out);
        const QString name = m_out + QStringLiteral("/my screen; v2 \"final\"") + QLatin1String(info.extension);
        SaveStep save;
        ModalDriver driver;
        QList<ModalDriver::Step> steps{save.step(name)};
        // As the writer writes it (the iCE export with its record, the others without).
        const ExportResult expected = export_file(info.format, f.doc.canvas(), {false, {}, console::sauce_date_today()});
        QVERIFY(!expected.invalidColor);
        if (info.reportsDowngrades) steps << driver.message();
        driver.run(steps);
        f.files.exportTo(info.format);
        QVERIFY(driver.done());
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(QLatin1Char('|'))));

        QCOMPARE(save.caption, QString::fromLatin1(info.dialogCaption));
        QCOMPARE(save.pattern, QLatin1Char('*') + QLatin1String(info.extension));
        QCOMPARE(save.proposal, m_out + QStringLiteral("/UNTITLED") + QLatin1String(info.extension));
        QCOMPARE(read_all(name), expected.bytes);
        QCOMPARE(f.doc.fileName(), name);
        if (info.reportsDowngrades)
            QCOMPARE(driver.messages, QStringList{QStringLiteral("Warning --  2 partial color downgrade(s).") + kAvoid});
        QCOMPARE(f.viewerKeys, QStringList{QString::fromLatin1(info.viewerKey)});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 10000);
        QCOMPARE(recordedArguments(), QStringList{name});
        QCOMPARE(f.titleChanged.size(), 0);
    }

    // After a file is known, the proposal is that file with the export's extension; Cancel
    // changes nothing; an empty name gives each format's own answer.
    void exportProposalCancelAndEmptyName_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("message");
        QTest::newRow("ans46") << int(ExportFormat::Ansi46) << "Null filename?";
        QTest::newRow("ans23") << int(ExportFormat::Ansi23) << "Invalid filename.";
        QTest::newRow("pcb23") << int(ExportFormat::Pcb23) << "Invalid filename.";
        QTest::newRow("bas23") << int(ExportFormat::Bas23) << "";
    }

    void exportProposalCancelAndEmptyName()
    {
        QFETCH(int, format);
        QFETCH(QString, message);
        const ExportFormatInfo &info = export_format_info(ExportFormat(format));
        Fixture f;
        f.viewer = m_recorder;
        f.doc.setFileName(m_pictures + QStringLiteral("/Logo.bmp"));
        SaveStep cancel, empty;
        ModalDriver driver;
        QList<ModalDriver::Step> steps{cancel.step(QString()), empty.step(QStringLiteral(""))};
        if (!message.isEmpty()) steps << driver.message();
        driver.run(steps);
        f.files.exportTo(info.format);
        QCOMPARE(cancel.proposal, m_pictures + QStringLiteral("/Logo") + QLatin1String(info.extension));
        QCOMPARE(f.doc.fileName(), m_pictures + QStringLiteral("/Logo.bmp"));
        f.files.exportTo(info.format);
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QCOMPARE(driver.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(f.doc.fileName(), m_pictures + QStringLiteral("/Logo.bmp"));
        QVERIFY(!QFile::exists(m_record));
    }

    // An export of a picture with colours a console cannot show asks first: Cancel writes
    // nothing, "Export as is" goes on as before, "Resample..." runs the reducer and exports its
    // result (or nothing when the resample is cancelled). The box is wider than its title.
    void exportAsksToReduceFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("reducer");   // 0 none called, 1 reduces, 2 cancelled
        QTest::addColumn<bool>("written");
        QTest::newRow("cancel") << "cmdCancel" << 0 << false;
        QTest::newRow("escape") << "" << 0 << false;
        QTest::newRow("export as is") << "cmdExportAsIs" << 0 << true;
        QTest::newRow("resample") << "cmdResample" << 1 << true;
        QTest::newRow("resample cancelled") << "cmdResample" << 2 << false;
    }

    void exportAsksToReduceFirst()
    {
        QFETCH(QString, button);
        QFETCH(int, reducer);
        QFETCH(bool, written);
        Fixture f;
        f.viewer = QStringLiteral("true");   // a viewer that records nothing
        paint_console_canvas(f.doc.canvas(), 0);
        for (int x = 0; x < 7; ++x) f.doc.canvas().drawDot({x, 3}, qRgb(200, 100, 50));
        f.doc.canvas().drawDot({79, 47}, qRgb(200, 100, 50));   // not exported, not counted
        int reduced = 0;
        f.files.setReducer([&] {
            ++reduced;
            if (reducer == 2) return false;
            f.doc.edit([](Canvas &c) { c.drawDot({0, 3}, console_rgb(1)); c.drawDot({1, 3}, console_rgb(1));
                                       for (int x = 2; x < 7; ++x) c.drawDot({x, 3}, console_rgb(2)); });
            return true;
        });
        f.open.setFolder(m_out);
        const QString name = m_out + QStringLiteral("/asked.ANS");
        QFile::remove(name);
        QString question, title;
        int width = 0, titleWidth = 0;
        SaveStep save;
        ModalDriver driver;
        QList<ModalDriver::Step> steps{[&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            QCOMPARE(box->objectName(), QStringLiteral("kpxReduceFirst"));
            question = box->text();
            title = box->windowTitle();
            width = box->width();
            titleWidth = box->fontMetrics().horizontalAdvance(title);
            QCOMPARE(box->defaultButton(), box->findChild<QPushButton *>(QStringLiteral("cmdResample")));
            if (button.isEmpty()) QTest::keyClick(box, Qt::Key_Escape);
            else box->findChild<QPushButton *>(button)->click();
        }};
        if (written) steps << save.step(name);
        driver.run(steps);
        f.files.exportTo(ExportFormat::Ansi46);
        QVERIFY(driver.done());
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(question, QStringLiteral("The picture has 7 pixels in colours a text console cannot show. Reduce them first?"));
        QCOMPARE(title, QStringLiteral("KPX"));
        QVERIFY2(width > titleWidth + 100, qPrintable(QStringLiteral("%1 for a title of %2").arg(width).arg(titleWidth)));
        QCOMPARE(reduced, reducer == 0 ? 0 : 1);
        QCOMPARE(QFile::exists(name), written);
        if (written) QCOMPARE(read_all(name), write_export(ExportFormat::Ansi46, f.doc.canvas()).bytes);
        if (reducer == 1) QVERIFY(!first_invalid_pixel(f.doc.canvas()));
    }

    // The proposed folder cannot be written (a picture opened from a system folder): the last
    // folder exported to is proposed, else the home folder.
    void exportProposesAWritableFolder()
    {
        Fixture f;
        f.viewer = QStringLiteral("true");   // a viewer that records nothing
        paint_console_canvas(f.doc.canvas(), 0);
        f.doc.setFileName(QStringLiteral("/nonexistent/wallpapers/sky.png"));
        SaveStep first, second;
        ModalDriver driver;
        driver.run({first.step(m_out + QStringLiteral("/sky.ANS"))});
        f.files.exportTo(ExportFormat::Ansi46);
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QCOMPARE(first.proposal, QDir::toNativeSeparators(QDir::homePath()) + QStringLiteral("/sky.ANS"));
        f.doc.setFileName(QStringLiteral("/nonexistent/wallpapers/sea.png"));
        driver.run({second.step(QString())});
        f.files.exportTo(ExportFormat::Pcb46);
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QCOMPARE(second.proposal, m_out + QStringLiteral("/sea.PCB"));
    }

    // A pixel outside the 16 colours stops the paired exports before anything is written: no
    // new file, an old one stays byte for byte, the message names the pixel and the file; no
    // warning, no viewer, and the file name stays what it was.
    void invalidColorWritesNothing_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("existing");
        QTest::newRow("pcb23 new") << int(ExportFormat::Pcb23) << false;
        QTest::newRow("pcb23 over a file") << int(ExportFormat::Pcb23) << true;
        QTest::newRow("ans23 over a file") << int(ExportFormat::Ansi23) << true;
    }

    void invalidColorWritesNothing()
    {
        QFETCH(int, format);
        QFETCH(bool, existing);
        const ExportFormatInfo &info = export_format_info(ExportFormat(format));
        Fixture f;
        f.viewer = m_recorder;
        paint_console_canvas(f.doc.canvas(), 1);
        f.doc.canvas().drawDot({40, 30}, qRgb(1, 2, 3));
        f.open.setFolder(m_out);
        const QString name = m_out + QStringLiteral("/stopped") + QLatin1String(info.extension);
        QFile::remove(name);
        const QByteArray old("an older screen\r\n");
        if (existing) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        SaveStep save;
        ModalDriver driver;
        QList<ModalDriver::Step> steps{answer_reduce_question("cmdExportAsIs"), save.step(name)};
        QStringList expected;
        if (existing) {
            steps << driver.message(QMessageBox::Yes);
            expected << name + QStringLiteral(" already exists. Replace it?");
        }
        driver.run(steps << driver.message());
        f.files.exportTo(info.format);
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        expected << QStringLiteral("Invalid Color.\n\nPixel 40,30 is not one of the 16 console colours; ") + name
                        + QStringLiteral(" was not written.");
        QCOMPARE(driver.messages, expected);
        QCOMPARE(QFile::exists(name), existing);
        if (existing) QCOMPARE(read_all(name), old);
        QCOMPARE(QDir(m_out).entryList({QStringLiteral("*stopped") + QLatin1String(info.extension) + QLatin1Char('*')}, QDir::Files | QDir::Hidden).size(), existing ? 1 : 0);
        QVERIFY(f.doc.fileName().isEmpty());
        QTest::qWait(200);
        QVERIFY(!QFile::exists(m_record));
    }

    // An export is not a save: the picture's changes still count as unsaved afterwards, so
    // New, Open and Exit still ask.
    void exportKeepsChangesUnsaved()
    {
        Fixture f;
        f.viewer = QStringLiteral("true");   // a viewer that records nothing
        f.doc.edit([](Canvas &c) { paint_console_canvas(c, 0); });
        QVERIFY(f.doc.isModified());
        f.open.setFolder(m_out);
        SaveStep save;
        ModalDriver driver;
        driver.run({save.step(m_out + QStringLiteral("/kept.ANS"))});
        f.files.exportTo(ExportFormat::Ansi46);
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QVERIFY(QFile::exists(m_out + QStringLiteral("/kept.ANS")));
        QVERIFY(f.doc.isModified());
        // Save As is what clears it.
        SaveStep saveAs;
        driver.run({saveAs.step(m_out + QStringLiteral("/kept.BMP"))});
        QVERIFY(f.files.saveAs());
        QVERIFY(!f.doc.isModified());
    }

    // The Console Preview opens instead of a viewer that is not set, is "(built-in)", or is a
    // stock DOS viewer that is not installed; a viewer the user named that cannot start is
    // still reported.
    void previewOrViewerNotFound_data()
    {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<bool>("preview");
        QTest::newRow("stock DOS viewer") << "THEDRAW.EXE" << true;
        QTest::newRow("built-in") << "(built-in)" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("the user's missing program") << m_tmp.filePath(QStringLiteral("no-viewer")) << false;
    }

    void previewOrViewerNotFound()
    {
        QFETCH(QString, viewer);
        QFETCH(bool, preview);
        Fixture f;
        f.viewer = viewer;
        paint_console_canvas(f.doc.canvas(), 0);
        f.open.setFolder(m_out);
        const QString name = m_out + QStringLiteral("/seen.ANS");
        SaveStep save;
        ModalDriver driver;
        QList<ModalDriver::Step> steps{save.step(name)};
        if (!preview) steps << driver.message();
        driver.run(steps);
        f.files.exportTo(ExportFormat::Ansi46);
        QVERIFY(driver.done());
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(driver.messages, preview ? QStringList() : QStringList{QString::fromLatin1(kViewerNotFound)});
        QCOMPARE(read_all(name), write_export(ExportFormat::Ansi46, f.doc.canvas()).bytes);
        PreviewWindow *window = f.files.previewWindow();
        QCOMPARE(window && window->isVisible(), preview);
        if (!preview) return;
        QCOMPARE(window->objectName(), QStringLiteral("frmPreview"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Console Preview - seen.ANS"));
        QCOMPARE(window->file(), name);
        QCOMPARE(window->consoleScreen().lines(), 46);
    }

    // File > Export Properties: the texts and the switch go into the next ANSi export's SAUCE
    // record, which the preview names; the file opened again keeps them for its next export,
    // byte for byte the same file; Cancel changes nothing; a screen without a record clears them.
    void exportPropertiesGoIntoTheRecord()
    {
        Fixture f;
        f.viewer = QStringLiteral("(built-in)");
        paint_console_canvas(f.doc.canvas(), 0);
        f.open.setFolder(m_out);
        const console::SauceTags tags{QStringLiteral("Harbour at night"), QStringLiteral("Ann"), QStringLiteral("KPX Crew")};
        auto fill = [](const console::SauceTags &t, bool sauce, const char *button) {
            return [=](QWidget *w) {
                QCOMPARE(w->objectName(), QStringLiteral("frmExportProperties"));
                auto *title = w->findChild<QLineEdit *>(QStringLiteral("txtTitle"));
                QCOMPARE(title->maxLength(), 35);
                QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("txtAuthor"))->maxLength(), 20);
                title->setText(t.title);
                w->findChild<QLineEdit *>(QStringLiteral("txtAuthor"))->setText(t.author);
                w->findChild<QLineEdit *>(QStringLiteral("txtGroup"))->setText(t.group);
                w->findChild<QCheckBox *>(QStringLiteral("chkSauce"))->setChecked(sauce);
                w->findChild<QPushButton *>(QLatin1String(button))->click();
            };
        };
        ModalDriver driver;
        driver.run({fill(tags, true, "cmdOK")});
        f.files.exportProperties();
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QCOMPARE(f.doc.sauceTags(), tags);
        QVERIFY(f.files.sauceSettings().on);
        QCOMPARE(f.files.sauceSettings().author, tags.author);

        const QString name = m_out + QStringLiteral("/harbour.ANS");
        SaveStep save;
        driver.run({save.step(name)});
        f.files.exportTo(ExportFormat::Ansi46);
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        const QByteArray written = read_all(name);
        QCOMPARE(written, export_file(ExportFormat::Ansi46, f.doc.canvas(), {true, tags, console::sauce_date_today()}).bytes);
        PreviewWindow *window = f.files.previewWindow();
        QVERIFY(window && window->isVisible());
        QVERIFY2(window->info().endsWith(QStringLiteral("0 downgraded cells, 50-line font \u2014 \u201CHarbour at night\u201D by Ann (KPX Crew)")),
                 qPrintable(window->info()));
        QCOMPARE(window->consoleScreen().lines(), 46);   // the record is not drawn
        // Its font is the 50-line mode's: 8 x 8 cells, square pixels, as art viewers draw it.
        QCOMPARE(preview_picture(window).size(), QSize(640, 46 * 8));

        // Cancel leaves everything as it was.
        driver.run({fill({}, false, "cmdCancel")});
        f.files.exportProperties();
        QVERIFY(driver.done());
        QCOMPARE(f.doc.sauceTags(), tags);
        QVERIFY(f.files.sauceSettings().on);

        // Another run with the switch off opens the export: its texts come with the picture
        // and its next export has the record again, the same file.
        Fixture g;
        g.viewer = QStringLiteral("(built-in)");
        g.open.setFolder(m_out);
        QVERIFY(g.files.openFile(name));
        QCOMPARE(g.doc.sauceTags(), tags);
        QVERIFY(g.doc.keepsSauce());
        QVERIFY(!g.files.sauceSettings().on);
        const QString again = m_out + QStringLiteral("/harbour again.ANS");
        driver.run({save.step(again)});
        g.files.exportTo(ExportFormat::Ansi46);
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QCOMPARE(read_all(again), written);

        // A screen without a record: no texts, and with the switch off no record.
        const QString plain = m_out + QStringLiteral("/plain.ANS");
        testing::write_all(plain, write_export(ExportFormat::Ansi23, g.doc.canvas()).bytes);
        QVERIFY(g.files.openFile(plain));
        QCOMPARE(g.doc.sauceTags(), console::SauceTags{});
        QVERIFY(!g.doc.keepsSauce());
        QVERIFY(!g.files.exportOptions().sauce);
    }

    // The iCE export: bright backgrounds in the file and in the preview, nothing downgraded,
    // and its record even with the switch off.
    void iceExportShowsBrightBackgrounds()
    {
        Fixture f;
        f.viewer = QStringLiteral("(built-in)");
        paint_console_canvas(f.doc.canvas(), 2);   // two cells of dark grey over light red
        f.open.setFolder(m_out);
        const QString name = m_out + QStringLiteral("/ice.ANS");
        SaveStep save;
        ModalDriver driver;
        driver.run({save.step(name)});
        f.files.exportTo(ExportFormat::Ice23);
        QVERIFY(driver.done());
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(save.caption, QStringLiteral("Output to ANSI Code [iCE colour 23 line]"));
        const auto record = console::read_sauce(read_all(name));
        QVERIFY(record);
        QCOMPARE(record->flags & console::kSauceNonBlink, console::kSauceNonBlink);
        PreviewWindow *window = f.files.previewWindow();
        QVERIFY(window && window->isVisible());
        QVERIFY2(window->info().contains(QStringLiteral("23 lines, 0 downgraded cells")), qPrintable(window->info()));
        const QImage shown = preview_picture(window);
        QCOMPARE(shown.pixel(10 * 8 + 4, 10 * 16 + 3), console_rgb(8));    // dark grey, a bright background
        QCOMPARE(shown.pixel(10 * 8 + 4, 10 * 16 + 12), console_rgb(12));
    }

    // Preview Export of a FIFO nobody writes, or of a folder: refused at once, with the reason.
    void previewRefusesWhatIsNotAFile()
    {
        const QString fifo = m_out + QStringLiteral("/waiting.ANS");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        PreviewWindow window;
        QCOMPARE(window.openFile(fifo).reason(), QStringLiteral("it is not a regular file"));
        QCOMPARE(window.openFile(m_out).reason(), QStringLiteral("it is a folder"));
        QFile::remove(fifo);
    }

    // After a paired export the preview shows the file's cells and counts the downgraded ones;
    // zoom 1x to 4x scales the picture; Escape closes the window; F1 knows its topic.
    void previewAfterPairedExport()
    {
        Fixture f;
        f.viewer = QStringLiteral("(built-in)");
        paint_console_canvas(f.doc.canvas(), 2);
        f.open.setFolder(m_out);
        const QString name = m_out + QStringLiteral("/paired.PCB");
        SaveStep save;
        ModalDriver driver;
        driver.run({save.step(name), driver.message()});
        f.files.exportTo(ExportFormat::Pcb23);
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QCOMPARE(driver.messages, QStringList{QStringLiteral("Warning --  2 partial color downgrade(s).") + kAvoid});
        PreviewWindow *window = f.files.previewWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->info(), QStringLiteral("%1 bytes, 23 lines, 2 downgraded cells")
                                     .arg(QLocale(QLocale::English).toString(QFileInfo(name).size())));
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("lblInfo"))->text(), window->info());
        QCOMPARE(window->property("helpContextId").toInt(), PreviewWindow::HelpContext);

        auto *picture = window->findChild<QLabel *>(QStringLiteral("imgScreen"));
        QCOMPARE(preview_picture(window).size(), QSize(640, 23 * 16));
        // The downgraded cell: dark grey over light red shows light grey over light red.
        const QImage shown = preview_picture(window);
        QCOMPARE(shown.pixel(10 * 8 + 4, 10 * 16 + 3), console_rgb(7));
        QCOMPARE(shown.pixel(10 * 8 + 4, 10 * 16 + 12), console_rgb(12));
        auto *zoom = window->findChild<QComboBox *>(QStringLiteral("cboZoom"));
        QCOMPARE(zoom->count(), 4);
        zoom->setCurrentIndex(3);
        QCOMPARE(window->zoom(), 4);
        QCOMPARE(picture->pixmap().deviceIndependentSize().toSize(), QSize(640 * 4, 23 * 16 * 4));

        window->activateWindow();
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
    }

    // File > Preview Export... opens any console-screen file; one that cannot be read is
    // reported.
    void previewExportCommand()
    {
        Fixture f;
        f.open.setFolder(m_out);
        const QString name = m_out + QStringLiteral("/hello.bas");
        QFile bas(name);
        QVERIFY(bas.open(QIODevice::WriteOnly));
        bas.write("CLS\r\nCOLOR 14, 1: PRINT \"Hi\";\r\n");
        bas.close();
        ModalDriver driver;
        driver.run({[&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            QVERIFY(dialog);
            dialog->selectFile(name);
            QMetaObject::invokeMethod(dialog, "accept");
        }});
        f.files.previewExport();
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        PreviewWindow *window = f.files.previewWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Console Preview - hello.bas"));
        QCOMPARE(window->consoleScreen().at(1, 0).ch, std::uint8_t('i'));
        QCOMPARE(window->consoleScreen().at(1, 0).fg, std::uint8_t(14));
        QVERIFY(window->info().endsWith(QStringLiteral("downgraded cells not known")));

        // A file as long as a screen gets: 1000 lines, whose zoom stops where the picture
        // would grow past its limit.
        const QString tall = m_out + QStringLiteral("/tall.ans");
        QFile ans(tall);
        QVERIFY(ans.open(QIODevice::WriteOnly));
        ans.write(QByteArray("\xdb\r\n").repeated(1200));
        ans.close();
        QVERIFY(f.files.showPreview(tall));
        QCOMPARE(window->consoleScreen().lines(), 1000);
        window->findChild<QComboBox *>(QStringLiteral("cboZoom"))->setCurrentIndex(3);
        QCOMPARE(window->zoom(), 1);
        QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("cboZoom"))->currentIndex(), 0);
        QCOMPARE(preview_picture(window).height(), 16000);

        ModalDriver failing;
        failing.run({failing.message()});
        QVERIFY(!f.files.showPreview(m_out + QStringLiteral("/missing.ANS")));
        QVERIFY(failing.done());
        QCOMPARE(failing.messages.size(), 1);
        QVERIFY2(failing.messages[0].startsWith(QStringLiteral("Error. ") + m_out + QStringLiteral("/missing.ANS cannot be shown (")),
                 qPrintable(failing.messages[0]));
    }

    // A write that fails is reported with the system's reason; no viewer starts, the current
    // file stays, and a file already standing under that name is left as it was.
    void exportWriteFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << m_tmp.filePath(QStringLiteral("no/such/folder/x.ANS")) << "";
        QTest::newRow("full disk") << QStringLiteral("/dev/full") << "No space left on device";
        QTest::newRow("a folder") << m_out << "";
    }

    void exportWriteFails()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        Fixture f;
        f.viewer = m_recorder;
        f.doc.setFileName(QStringLiteral("/old/name.ANS"));
        paint_console_canvas(f.doc.canvas(), 0);
        SaveStep save, again;
        ModalDriver driver;
        driver.run({save.step(name), driver.message(), again.step(QString())});
        f.files.exportTo(ExportFormat::Ansi23);
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QCOMPARE(driver.messages.size(), 1);
        QVERIFY2(driver.messages[0].startsWith(QStringLiteral("Error. ") + name + QStringLiteral(" cannot be written (")),
                 qPrintable(driver.messages[0]));
        // The save dialog comes back, in a folder that can be written.
        QVERIFY(!again.caption.isEmpty());
        QVERIFY2(::access(QFile::encodeName(QFileInfo(again.proposal).absolutePath()).constData(), W_OK) == 0,
                 qPrintable(again.proposal));
        if (!reason.isEmpty()) QVERIFY2(driver.messages[0].contains(reason), qPrintable(driver.messages[0]));
        QCOMPARE(f.doc.fileName(), QStringLiteral("/old/name.ANS"));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(m_record));
    }

    // Save As and every export ask before a file that exists is replaced. Yes replaces it; No
    // (what Enter gives) brings the save dialog back with the name for another choice and
    // keeps the file; Cancel (what Escape gives) stops with the file kept.
    void replaceAsks_data()
    {
        QTest::addColumn<int>("format");   // -1: Save As
        QTest::addColumn<int>("answer");
        const std::pair<const char *, int> answers[] = {
            {"Yes", QMessageBox::Yes}, {"No (Enter)", QMessageBox::No}, {"Cancel (Escape)", QMessageBox::Cancel}};
        for (const auto &[word, answer] : answers) {
            QTest::addRow("Save As, %s", word) << -1 << answer;
            for (const ExportFormatInfo &info : export_formats())
                QTest::addRow("%s, %s", info.cliName, word) << int(info.format) << answer;
        }
    }

    void replaceAsks()
    {
        QFETCH(int, format);
        QFETCH(int, answer);
        const bool saving = format < 0;
        const QString extension = saving ? QStringLiteral(".BMP") : QLatin1String(export_format_info(ExportFormat(format)).extension);
        Fixture f;
        f.viewer = QStringLiteral("true");   // a viewer that records nothing
        paint_console_canvas(f.doc.canvas(), 0);
        f.open.setFolder(m_out);
        const QString name = m_out + QStringLiteral("/earlier") + extension;
        const QString other = m_out + QStringLiteral("/another") + extension;
        const QByteArray old("an earlier file\r\n");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();

        SaveStep save, again;
        QString question;
        bool noIsDefault = false;
        ModalDriver driver;
        QList<ModalDriver::Step> steps{save.step(name), [&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            question = box->text().remove(QChar(0x200B));
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            if (answer == QMessageBox::Yes) box->button(QMessageBox::Yes)->click();
            else QTest::keyClick(box, answer == QMessageBox::No ? Qt::Key_Return : Qt::Key_Escape);
        }};
        if (answer == QMessageBox::No) steps << again.step(other);
        driver.run(steps);
        if (saving) QCOMPARE(f.files.saveAs(), answer != QMessageBox::Cancel);
        else f.files.exportTo(ExportFormat(format));
        QVERIFY(driver.done());
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(question, name + QStringLiteral(" already exists. Replace it?"));
        QVERIFY(noIsDefault);

        const QString written = answer == QMessageBox::Yes ? name : answer == QMessageBox::No ? other : QString();
        if (answer == QMessageBox::No) QCOMPARE(again.proposal, name);   // the dialog again, on the same name
        if (written != name) QCOMPARE(read_all(name), old);
        if (written.isEmpty()) {
            QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).size(), 1);
            QVERIFY(f.doc.fileName().isEmpty());
            return;
        }
        if (saving) QCOMPARE(QImage(written).convertToFormat(QImage::Format_RGB32), f.doc.canvas().image());
        else QCOMPARE(read_all(written), export_file(ExportFormat(format), f.doc.canvas(), {false, {}, console::sauce_date_today()}).bytes);
        QCOMPARE(f.doc.fileName(), written);
    }

    // An export named like the opened picture (or a link to it) asks first; No writes nothing.
    void exportOverOpenedPictureAsks_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<bool>("replace");
        QTest::newRow("same name, No") << false << false;
        QTest::newRow("same name, Yes") << false << true;
        QTest::newRow("link to it, No") << true << false;
    }

    void exportOverOpenedPictureAsks()
    {
        QFETCH(bool, throughLink);
        QFETCH(bool, replace);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("Photo.bmp"));
        QVERIFY(QFile::copy(m_pictures + QStringLiteral("/Logo.bmp"), picture));
        const QByteArray original = read_all(picture);
        const QString name = throughLink ? dir.filePath(QStringLiteral("PHOTO.ANS")) : picture;
        if (throughLink) QVERIFY(QFile::link(picture, name));
        Fixture f;
        f.viewer = m_recorder;
        f.open.setFolder(dir.path());
        ModalDriver driver;
        SaveStep save;
        driver.run({choose_file(QStringLiteral("Photo.bmp")), save.step(name),
                    driver.message(replace ? QMessageBox::Yes : QMessageBox::No)});
        f.files.openImport();
        paint_console_canvas(f.doc.canvas(), 0);
        f.files.exportTo(ExportFormat::Ansi46);
        QVERIFY(driver.done());
        QCOMPARE(driver.messages.size(), 1);
        QCOMPARE(driver.messages[0], name + QStringLiteral(" is the picture you opened. Replace it with the export?"));
        QCOMPARE(read_all(picture), replace ? write_export(ExportFormat::Ansi46, f.doc.canvas()).bytes : original);
    }

    void readOnlyFolderKeepsExistingFile()
    {
        const QString dir = m_tmp.filePath(QStringLiteral("locked"));
        QDir().mkpath(dir);
        const QString name = dir + QStringLiteral("/old.ANS");
        QFile old(name);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
        old.close();
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const bool enforced = ::access(QFile::encodeName(dir).constData(), W_OK) != 0;
        if (enforced) {
            Fixture f;
            paint_console_canvas(f.doc.canvas(), 0);
            SaveStep save;
            ModalDriver driver;
            driver.run({save.step(name), driver.message()});
            f.files.exportTo(ExportFormat::Ansi46);
            QCOMPARE(driver.messages.size(), 1);
            QVERIFY(driver.messages[0].startsWith(QStringLiteral("Error. ")));
            QCOMPARE(read_all(name), QByteArray("keep me"));
        }
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!enforced) QSKIP("running with rights that write anywhere");
    }

    // Save As writes a bitmap whose every pixel is the canvas's, names the window after it and
    // disables Save; an icon's name is proposed with BMP, and stays so after Cancel.
    void saveAs()
    {
        Fixture f;
        paint_console_canvas(f.doc.canvas(), 3);
        f.open.setFolder(m_out);
        const QString name = m_out + QStringLiteral("/canvas copy.bmp");
        SaveStep save;
        ModalDriver driver;
        driver.run({save.step(name)});
        f.files.saveAs();
        QVERIFY(driver.done() && driver.unexpected.isEmpty());
        QCOMPARE(save.caption, QStringLiteral("Save BitMap As"));
        QCOMPARE(save.pattern, QStringLiteral("*.BMP"));
        QCOMPARE(save.proposal, m_out + QStringLiteral("/UNTITLED.BMP"));
        const QByteArray bytes = read_all(name);
        QVERIFY(bytes.startsWith("BM"));
        QCOMPARE(int(uchar(bytes[28])), 24);   // bits per pixel
        QCOMPARE(QImage(name).convertToFormat(QImage::Format_RGB32), f.doc.canvas().image());
        QCOMPARE(f.doc.fileName(), name);
        QCOMPARE(f.titleChanged.size(), 1);
        QCOMPARE(f.titleChanged[0][0].toString(), QStringLiteral("KPX [") + name + QLatin1Char(']'));
        QCOMPARE(f.saveEntry.size(), 1);
        QCOMPARE(f.saveEntry[0][0].toBool(), false);

        // Only the exact "BMP" counts as the bitmap extension.
        SaveStep again;
        ModalDriver cancel;
        cancel.run({again.step(QString())});
        f.doc.setFileName(m_pictures + QStringLiteral("/arrow.ico"));
        f.files.saveAs();
        QCOMPARE(again.proposal, m_pictures + QStringLiteral("/arrow.BMP"));
        QCOMPARE(f.doc.fileName(), m_pictures + QStringLiteral("/arrow.BMP"));
        QCOMPARE(f.titleChanged.size(), 1);
    }

    void saveAsFailureKeepsNames()
    {
        Fixture f;
        f.doc.setFileName(m_out + QStringLiteral("/kept.BMP"));
        SaveStep save;
        ModalDriver driver;
        driver.run({save.step(QStringLiteral("/dev/full")), driver.message()});
        f.files.saveAs();
        QCOMPARE(driver.messages.size(), 1);
        QVERIFY2(driver.messages[0].contains(QStringLiteral("No space left on device")), qPrintable(driver.messages[0]));
        QCOMPARE(f.doc.fileName(), m_out + QStringLiteral("/kept.BMP"));
        QCOMPARE(f.titleChanged.size(), 0);
        QCOMPARE(f.saveEntry.size(), 0);
    }

    void colourChecks_data()
    {
        QTest::addColumn<int>("downgrades");
        QTest::addColumn<QPoint>("odd");          // a pixel 0x010101, or (-1,-1) for none
        QTest::addColumn<bool>("notice");
        QTest::addColumn<QString>("pairedMessage");
        QTest::newRow("clean") << 0 << QPoint(-1, -1) << false << "";
        QTest::newRow("downgrades") << 2 << QPoint(-1, -1) << false << QStringLiteral("Warning: 2 partial color downgrade(s).") + kAvoid;
        QTest::newRow("odd pixel at 77,45") << 2 << QPoint(77, 45) << true << "";
        QTest::newRow("odd pixel at 78,0") << 0 << QPoint(78, 0) << false << "";
        QTest::newRow("odd pixel at 0,46") << 0 << QPoint(0, 46) << false << "";
    }

    void colourChecks()
    {
        QFETCH(int, downgrades);
        QFETCH(QPoint, odd);
        QFETCH(bool, notice);
        QFETCH(QString, pairedMessage);
        Fixture f;
        paint_console_canvas(f.doc.canvas(), downgrades);
        if (odd.x() >= 0) f.doc.canvas().drawDot(odd, qRgb(1, 1, 1));
        f.checks.check_colors();
        QCOMPARE(f.notice.size(), 1);
        QCOMPARE(f.notice[0][0].toBool(), notice);
        QVERIFY(!QApplication::overrideCursor());
        ModalDriver driver;
        driver.run(pairedMessage.isEmpty() ? QList<ModalDriver::Step>() : QList<ModalDriver::Step>{driver.message()});
        f.checks.checkColorsPaired();
        QCOMPARE(driver.messages, pairedMessage.isEmpty() ? QStringList() : QStringList{pairedMessage});
        QCOMPARE(f.notice.size(), 2);
        QCOMPARE(f.notice[1][0].toBool(), notice);
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TstFileCommands)
#include "tst_filecommands.moc"
