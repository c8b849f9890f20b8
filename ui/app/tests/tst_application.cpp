// SPDX-License-Identifier: MIT
// The program as it starts: the main window with its dialogs wired in.
#include "core/imaging/pictureloader.h"
#include "core/export/writers.h"
#include "ui/app/application.h"
#include "ui/app/mainwindow.h"
#include "ui/export/colorchecks.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/editor/canvasview.h"
#include "ui/dialogs/opendialog.h"
#include "ui/dialogs/textdialog.h"
#include "ui/dialogs/resampledialog.h"
#include "ui/common/shownpalette.h"

#include "core/canvas/canvas.h"
#include "ui/editor/editcommands.h"
#include "tests/fixtures/dialogdriver.h"
#include "tests/fixtures/files.h"
#include "ui/export/filecommands.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QFile>
#include <QtTest>

using namespace kpx;

namespace {

// Runs `step` on the modal dialog once it is up; records its objectName.
void onModal(QString *seen, std::function<void(QWidget *)> step)
{
    QTimer::singleShot(0, [=] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {   // not up yet
            onModal(seen, step);
            return;
        }
        *seen = w->objectName();
        step(w);
    });
}

void click(QWidget *dialog, const char *button)
{
    auto *b = dialog->findChild<QPushButton *>(button);
    if (!b) {
        dialog->close();   // never leave the test waiting on the dialog
        QFAIL(button);
    }
    b->click();
}

// The program's settings file lives beside the program: here, beside this test.
QString settings_file() { return QCoreApplication::applicationDirPath() + "/KPX.INI"; }

// Removes the settings file when the test ends, however it ends.
auto settings_file_removed_at_end()
{
    return qScopeGuard([] { QFile::remove(settings_file()); });
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    // As the program's main() does before it starts.
    void initTestCase() { prepare_application(); }
    void init()
    {
        set_picture_reader(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-read"));   // the program's folder
        // That test starts the program itself, after writing its settings file.
        if (QTest::currentTestFunction() == QByteArrayView("splashPaintedBeforeSettingsLoad")) return;
        m_app = std::make_unique<Application>();
        m_app->start();
    }
    void cleanup() { m_app.reset(); }

    void firstPaintLoadsNoImagePlugin();   // first: nothing has read a picture yet
    void startsWithDialogsHidden();
    void textToolRunsTheTextDialog();
    void noticeAndMenuOpenTheResampleDialog();
    // Before the cue rows, whose dialog watchers can outlive their row.
    void recentFilesAndFitFromTheSettingsFile();
    void dragAndDrop();
    void accessKeysDifferWithinEachMenu();
    void commandLine();
    void cues_data();
    void cues();
    void exportEntriesAskForTheirOwnFormat();
    void settingsFileFillsTheDialogsAndIsWrittenBack();
    void settingsOfDialogsNeverOpenedAreWrittenAsLoaded_data();
    void settingsOfDialogsNeverOpenedAreWrittenAsLoaded();
    void splashPaintedBeforeSettingsLoad();
    void displayPaletteFromTheMenuAndTheSettingsFile_data();
    void displayPaletteFromTheMenuAndTheSettingsFile();

private:
    void pressText(QPoint cell)
    {
        QWidget *view = m_app->mainWindow().findChild<QWidget *>("picEdit");
        QTest::mouseClick(view, Qt::LeftButton, {}, cell * CanvasView::CellSize + QPoint(2, 2));
    }
    std::unique_ptr<Application> m_app;
};

// The main window is made and painted without loading any image plugin: they load when a
// picture is first read (the menu bar's standard icon once loaded them all).
void TestApplication::firstPaintLoadsNoImagePlugin()
{
    QVERIFY(QTest::qWaitForWindowExposed(&m_app->mainWindow()));
    QCoreApplication::processEvents();
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QStringList plugins;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/")) plugins << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
    plugins.removeDuplicates();
    QVERIFY2(plugins.isEmpty(), qPrintable(plugins.join(QLatin1Char(' '))));
}

void TestApplication::startsWithDialogsHidden()
{
    MainWindow &w = m_app->mainWindow();
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QString("KPX [Untitled]"));
    QCOMPARE(m_app->document().fileTitle(), QString("UNTITLED"));
    for (const char *name : {"frmOptions", "frmDither"}) {
        QWidget *d = w.findChild<QWidget *>(name);
        QVERIFY2(d, name);
        QVERIFY(!d->isVisible());
    }
    // The first paint does not wait for these: they are made on first use.
    for (const char *name : {"frmText", "frmLoadBMP", "frmAbout"})
        QVERIFY2(!w.findChild<QWidget *>(name), name);
    QCOMPARE(m_app->textDialog().objectName(), QString("frmText"));
    QCOMPARE(w.findChild<QWidget *>("frmText"), &m_app->textDialog());
}

void TestApplication::textToolRunsTheTextDialog()
{
    Document &doc = m_app->document();
    MainWindow &w = m_app->mainWindow();
    QTest::mousePress(w.findChild<QWidget *>("picToolSwitch_3"), Qt::LeftButton);
    const QImage before = doc.canvas().copy();

    QString seen;
    onModal(&seen, [](QWidget *d) {
        d->findChild<QLineEdit *>("txtMSG")->setText("HI");
        click(d, "cmdCancel");
    });
    pressText({10, 5});
    QCOMPARE(seen, QString("frmText"));
    QVERIFY(!m_app->textDialog().result());
    QCOMPARE(doc.canvas().image(), before);
    QCOMPARE(doc.undoCount(), 0);
    QCOMPARE(m_app->textDialog().origin(), QPoint(10, 5));

    // Applied text lands on the canvas and in the view; its colours need no reduction.
    w.setNoticeVisible(true);
    onModal(&seen, [](QWidget *d) {
        d->findChild<QLineEdit *>("txtMSG")->setText("HI");
        click(d, "cmdOK");
    });
    pressText({10, 5});
    QVERIFY(m_app->textDialog().result());
    QVERIFY(doc.canvas().image() != before);
    QCOMPARE(doc.undoCount(), 1);   // the placed text is one step
    QCOMPARE(doc.undoPicture(), before);
    QCOMPARE(w.view().picture(), doc.canvas().image());
    QVERIFY(!w.noticeVisible());   // the colour check ran after the text was placed
}

void TestApplication::noticeAndMenuOpenTheResampleDialog()
{
    Document &doc = m_app->document();
    MainWindow &w = m_app->mainWindow();
    QImage photo(80, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x) photo.setPixel(x, y, qRgb(x * 3, y * 5, 100));
    doc.canvas().setBasePicture(photo);
    w.colorChecks().check_colors();
    QVERIFY(w.noticeVisible());

    // From the notice: OK replaces the canvas (one step) and hides the notice.
    QString seen;
    onModal(&seen, [](QWidget *d) { click(d, "cmdOK"); });
    QTest::mousePress(w.findChild<QWidget *>("imgDitherNeeded"), Qt::LeftButton);
    QCOMPARE(seen, QString("frmDither"));
    QCOMPARE(doc.undoCount(), 1);
    QCOMPARE(doc.undoPicture(), photo);
    QVERIFY(!w.noticeVisible());
    QCOMPARE(w.view().picture(), doc.canvas().image());
    QVERIFY(doc.canvas().image() != photo);
    w.action("mnuUndo")->trigger();
    QCOMPARE(doc.canvas().image(), photo);
    QVERIFY(w.noticeVisible());

    // From the menu: Cancel leaves the canvas and adds no step.
    onModal(&seen, [](QWidget *d) { click(d, "cmdExit"); });
    w.action("mnuDither")->trigger();
    QCOMPARE(seen, QString("frmDither"));
    QCOMPARE(doc.undoCount(), 0);
    QCOMPARE(doc.canvas().image(), photo);
}

// Which cue each user action plays first ("v7": voice cue 7, "s1": sound effect 1), before
// any dialog it opens (closed at once here).
void TestApplication::cues_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("opensDialog");
    QTest::addColumn<QString>("cue");
    QTest::newRow("New") << "mnuNew" << false << "v7";
    QTest::newRow("Undo") << "mnuUndo" << false << "s1";
    QTest::newRow("Redo") << "mnuRedo" << false << "s1";
    QTest::newRow("Copy") << "mnuCopy" << false << "s1";
    QTest::newRow("Paste") << "mnuPaste" << false << "s1";
    QTest::newRow("Open/Import") << "mnuOpen" << true << "v1";
    QTest::newRow("Save") << "mnuSaveAs" << true << "v8";
    QTest::newRow("Export ANSI 23") << "mnuANS23" << true << "v6";
    QTest::newRow("Export BASIC 23") << "mnuBAS23" << true << "v6";
    QTest::newRow("Preferences") << "mnuOptions" << true << "v3";
    QTest::newRow("About") << "mnuAbout" << true << "s1";
    QTest::newRow("tool button") << "picToolSwitch_2" << false << "s2";
    QTest::newRow("palette swatch") << "lblColorSample_4" << false << "s1";
    QTest::newRow("undo thumbnail") << "picUndo" << false << "s1";
}

void TestApplication::cues()
{
    QFETCH(QString, action);
    QFETCH(bool, opensDialog);
    QFETCH(QString, cue);
    QStringList heard;
    m_app->cues().setListener([&](bool voice, int n) { heard << QString(voice ? "v%1" : "s%1").arg(n); });
    MainWindow &w = m_app->mainWindow();
    QString seen;
    if (opensDialog) onModal(&seen, [](QWidget *d) { d->close(); });
    if (QAction *a = w.action(action)) a->trigger();
    else QTest::mousePress(w.findChild<QWidget *>(action), Qt::LeftButton);
    QCOMPARE(!seen.isEmpty(), opensDialog);
    QVERIFY2(!heard.isEmpty(), qPrintable(action));
    QCOMPARE(heard.first(), cue);
}

// Each entry of the Export submenu runs the export of its own format: its save dialog asks
// with that format's caption and extension.
void TestApplication::exportEntriesAskForTheirOwnFormat()
{
    MainWindow &w = m_app->mainWindow();
    for (const ExportFormatInfo &info : export_formats()) {
        QString seen, caption;
        onModal(&seen, [&caption](QWidget *d) {
            caption = d->windowTitle();
            ModalDriver::close(d);   // Cancel
        });
        w.action(info.menuName)->trigger();
        QCOMPARE(caption, QString::fromLatin1(info.dialogCaption));
    }
}

void TestApplication::settingsFileFillsTheDialogsAndIsWrittenBack()
{
    const QString ini = settings_file();
    const QByteArray stored = "[Options]\r\nPCBviewer=PCBEDIT.EXE\r\nANSviewer=/usr/bin/less\r\n"
                              "BASviewer=VBDOS.EXE\r\nPreview_Toggle=1\r\nSound_Toggle=1\r\n"
                              "Voice_Toggle=0\r\nSigTaG=KPX\r\nSigTaG_Toggle=1\r\n[Text Tool]\r\n"
                              "Font=0\r\nFontSize=6\r\nText=HELLO\r\nTextStyle= 3\r\n[KPX]\r\nPairedCells=1\r\n";
    QVERIFY(testing::write_file(ini, stored));
    const auto removeIni = settings_file_removed_at_end();
    m_app = std::make_unique<Application>();
    m_app->start();
    MainWindow &w = m_app->mainWindow();
    auto *text = &m_app->textDialog();   // made now: the settings held for it are set
    auto *open = &m_app->openDialog();
    auto *prefs = w.findChild<PreferencesDialog *>("frmOptions");
    auto *resample = w.findChild<ResampleDialog *>("frmDither");
    QVERIFY(text && open && prefs && resample);
    QVERIFY(resample->pairedCells());
    QCOMPARE(text->fontSizePosition(), 6);
    QCOMPARE(text->text(), QString("HELLO"));
    QCOMPARE(text->textStyle(), 3);
    QCOMPARE(open->previewTag(), QString("1"));
    QCOMPARE(prefs->ansViewer(), QString("/usr/bin/less"));

    text->setText("BYE");
    m_app->quit_program();
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray expected = stored;
    expected.replace("Text=HELLO", "Text=BYE");
    // Keys the file did not hold join our own section: "Fit to canvas" ticked, no recent files,
    // the window at its classic size and fitting zoom, the resample dialog's defaults, the Windows console palette.
    expected += "Fit_To_Canvas=1\r\nRecent1=\r\nRecent2=\r\nRecent3=\r\nRecent4=\r\nRecent5=\r\n"
                "WindowWidth=588\r\nWindowHeight=328\r\nWindowMaximized=0\r\nZoom=fit\r\nGrid=0\r\n"
                "ResampleMethod=0\r\nBrightness=0\r\nContrast=0\r\nDisplayPalette=windows\r\n"
                "Sauce=0\r\nSauceAuthor=\r\nSauceGroup=\r\n";
    QCOMPARE(f.readAll(), expected);
}

// The text and open dialogs are made on first use. A run that never opens them writes the
// settings file exactly as a run that made them at the start: values the controls refuse fall
// back the same way, and the lines are kept byte for byte.
void TestApplication::settingsOfDialogsNeverOpenedAreWrittenAsLoaded_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("all valid") << QByteArray("[Options]\r\nPreview_Toggle=1\r\n[Text Tool]\r\nFont=0\r\nFontSize=6\r\n"
                                             "Text=HELLO\r\nTextStyle= 3\r\n[KPX]\r\nFit_To_Canvas=0\r\n");
    QTest::newRow("refused and odd") << QByteArray("[Text Tool]\r\nFontSize=99\r\nFont=-7\r\nText=  spaced  \r\n"
                                                   "TextStyle=12\r\n[Options]\r\nPreview_Toggle= 0 \r\nX=y\r\n[KPX]\r\nFit_To_Canvas=5\r\n");
    QTest::newRow("no file") << QByteArray();
}

void TestApplication::settingsOfDialogsNeverOpenedAreWrittenAsLoaded()
{
    QFETCH(QByteArray, stored);
    const QString ini = settings_file();
    const auto removeIni = settings_file_removed_at_end();
    const auto run = [&](bool openEarly) {
        QFile::remove(ini);
        if (!stored.isEmpty()) {
            QFile f(ini);
            if (!f.open(QIODevice::WriteOnly)) return QByteArray("<not written>");
            f.write(stored);
        }
        m_app = std::make_unique<Application>();
        m_app->start();
        if (openEarly) {   // as if they had been made before the settings were loaded
            m_app->textDialog();
            m_app->openDialog();
        } else if (m_app->mainWindow().findChild<QWidget *>("frmText")
                   || m_app->mainWindow().findChild<QWidget *>("frmLoadBMP")) {
            return QByteArray("<made at the start>");
        }
        m_app->quit_program();
        m_app.reset();
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    };
    const QByteArray opened = run(true);
    const QByteArray neverOpened = run(false);
    QVERIFY(neverOpened.contains("[Text Tool]"));
    QCOMPARE(neverOpened, opened);
}

// The splash is on screen (painted) before the settings load, and gone once the main window is up.
void TestApplication::splashPaintedBeforeSettingsLoad()
{
    const QString ini = settings_file();
    QVERIFY(testing::write_file(ini, "[Text Tool]\r\nText=LOADED\r\n"));
    const auto removeIni = settings_file_removed_at_end();

    // A paint reaches the screen only once the window system has exposed the window. At the
    // splash's first such paint, the text box shows whether the settings have been read.
    struct PaintWatch : QObject {
        int paints = 0;
        QString textAtFirstPaint = QStringLiteral("<no paint>");
        bool eventFilter(QObject *watched, QEvent *e) override
        {
            if (e->type() != QEvent::Paint || watched->objectName() != u"frmStart") return false;
            const QWindow *window = static_cast<QWidget *>(watched)->windowHandle();
            if (window && window->isExposed() && paints++ == 0) {
                textAtFirstPaint = QStringLiteral("<no text dialog>");
                for (QWidget *w : QApplication::allWidgets())
                    if (auto *t = qobject_cast<TextDialog *>(w)) textAtFirstPaint = t->text();
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    m_app = std::make_unique<Application>();
    m_app->start();
    qApp->removeEventFilter(&watch);

    QVERIFY(watch.paints > 0);
    QVERIFY2(watch.textAtFirstPaint != u"LOADED", "the splash was first painted after the settings had loaded");
    QCOMPARE(m_app->textDialog().text(), QString("LOADED"));
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(w->objectName() != u"frmStart" || !w->isVisible());
}

// "Fit to canvas" and the recent files come back from the settings file; the File menu lists
// the files and the open dialog starts in the folder of the newest one.
void TestApplication::recentFilesAndFitFromTheSettingsFile()
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("shot.png");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 85));
    QVERIFY(image.save(picture));
    const QString ini = settings_file();
    QVERIFY(testing::write_file(ini, "[KPX]\r\nFit_To_Canvas=0\r\nRecent1=" + picture.toUtf8() + "\r\nRecent2=/nowhere/gone.bmp\r\n"));
    const auto removeIni = settings_file_removed_at_end();
    m_app = std::make_unique<Application>();
    m_app->start();
    MainWindow &w = m_app->mainWindow();
    auto *open = &m_app->openDialog();
    QVERIFY(!open->fitToCanvas());
    QCOMPARE(open->folder(), dir.path());
    QVERIFY(w.action("mnuRecent_0")->isVisible());
    QCOMPARE(w.action("mnuRecent_0")->text(), "&1 " + picture);
    QCOMPARE(w.action("mnuRecent_1")->text(), QString("&2 /nowhere/gone.bmp"));
    QVERIFY(!w.action("mnuRecent_2")->isVisible());

    ModalDriver driver;
    driver.run({driver.message()});
    w.action("mnuRecent_1")->trigger();
    QVERIFY(driver.done());
    QCOMPARE(driver.messages, QStringList{"/nowhere/gone.bmp is no longer there; it is taken off the list."});
    QVERIFY(!w.action("mnuRecent_1")->isVisible());

    w.action("mnuRecent_0")->trigger();   // unticked: natural size from the top-left corner
    QCOMPARE(w.windowTitle(), "KPX [" + picture + "]");
    QCOMPARE(m_app->document().canvas().rgbAt(79, 47), qRgb(255, 255, 85));
}

// View > Display Palette: kept in the settings file by name, one switch on at a time, and the
// views draw the canvas's console colours in it (brown is AA5500 in VGA, CDCD00 in xterm)
// while the canvas keeps the console colour itself.
void TestApplication::displayPaletteFromTheMenuAndTheSettingsFile_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("loaded");
    QTest::newRow("vga") << QByteArray("[KPX]\r\nDisplayPalette=vga\r\n") << int(DisplayPaletteId::Vga);
    QTest::newRow("blanks and capitals") << QByteArray("[KPX]\r\nDisplayPalette= Windows-Terminal \r\n") << int(DisplayPaletteId::WindowsTerminal);
    QTest::newRow("unknown name") << QByteArray("[KPX]\r\nDisplayPalette=ega\r\n") << int(DisplayPaletteId::Windows);
    QTest::newRow("none") << QByteArray("[KPX]\r\n") << int(DisplayPaletteId::Windows);
}

void TestApplication::displayPaletteFromTheMenuAndTheSettingsFile()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, loaded);
    const QString ini = settings_file();
    QVERIFY(testing::write_file(ini, stored));
    const auto removeIni = settings_file_removed_at_end();
    m_app = std::make_unique<Application>();
    m_app->start();
    MainWindow &w = m_app->mainWindow();
    auto checked = [this] {
        MainWindow &w = m_app->mainWindow();
        int on = -1;
        for (int i = 0; i < kDisplayPaletteCount; ++i)
            if (w.action(QStringLiteral("mnuDisplayPalette_%1").arg(i))->isChecked()) {
                if (on >= 0) return -2;   // two at once
                on = i;
            }
        return on;
    };
    QCOMPARE(checked(), loaded);
    QCOMPARE(w.action("mnuDisplayPalette_1")->text(), QString("DOS / VGA"));

    QImage brown(Canvas::Width, Canvas::Height, QImage::Format_RGB32);
    brown.fill(console_rgb(6));
    w.view().setPicture(brown);
    auto drawn = [&] { return w.view().grab().toImage().pixel(10, 10) & 0xFFFFFFu; };
    auto swatchShown = [&](QRgb colour) {
        for (QWidget *s : w.findChildren<QWidget *>(QRegularExpression("^lblColorSample_")))
            if (s->styleSheet().contains(QColor(colour).name())) return true;
        return false;
    };
    QCOMPARE(drawn(), display_rgb(6, DisplayPaletteId(loaded)) & 0xFFFFFFu);
    QVERIFY(swatchShown(display_rgb(6, DisplayPaletteId(loaded))));

    w.action("mnuDisplayPalette_2")->trigger();
    QCOMPARE(checked(), int(DisplayPaletteId::Xterm));
    QCOMPARE(drawn(), QRgb(0xCDCD00));
    QVERIFY(swatchShown(qRgb(0xCD, 0xCD, 0x00)));
    QVERIFY(!swatchShown(qRgb(0x80, 0x80, 0x00)));
    QCOMPARE(brown.pixel(0, 0), console_rgb(6));

    m_app->quit_program();
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY2(f.readAll().contains("\r\nDisplayPalette=xterm\r\n"), "the choice is kept");
    m_app.reset();
    // The next start reads it back.
    m_app = std::make_unique<Application>();
    m_app->start();
    QCOMPARE(checked(), int(DisplayPaletteId::Xterm));
}

// A picture file dropped on the main window opens; picture data dropped (from a browser) is
// pasted, fitted as "Fit to canvas" says; text is not taken.
void TestApplication::dragAndDrop()
{
    MainWindow &w = m_app->mainWindow();
    QTemporaryDir dir;
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(qRgb(85, 255, 255));
    const QString file = dir.filePath("dropped.png");
    QVERIFY(wide.save(file));

    auto drop = [&w](QMimeData *mime) {
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(100, 100), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &dropped);
        return true;
    };
    QMimeData text;
    text.setText("not a picture");
    QVERIFY(!drop(&text));

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    QVERIFY(drop(&files));
    QCOMPARE(w.windowTitle(), "KPX [" + file + "]");
    QCOMPARE(m_app->document().canvas().rgbAt(40, 0), qRgb(0, 0, 0));        // fitted: 78 x 26, centred
    QCOMPARE(m_app->document().canvas().rgbAt(40, 20), qRgb(85, 255, 255));
    QVERIFY(m_app->document().canUndo());

    m_app->mainWindow().editCommands().new_image();
    QImage tall(50, 200, QImage::Format_RGB32);
    tall.fill(qRgb(255, 85, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(tall.save(&buffer, "PNG"));
    QMimeData data;
    data.setData("image/png", png);
    QVERIFY(drop(&data));
    QCOMPARE(w.windowTitle(), QString("KPX [Untitled]"));                // pasted, not opened
    QCOMPARE(m_app->document().canvas().rgbAt(0, 20), qRgb(0, 0, 0));        // fitted: 12 x 46 at column 33
    QCOMPARE(m_app->document().canvas().rgbAt(38, 20), qRgb(255, 85, 255));

    // Paste follows the same setting; unticked, the picture is cut at the canvas as always.
    m_app->openDialog().setFitToCanvas(false);
    QGuiApplication::clipboard()->setImage(tall);
    w.action("mnuPaste")->trigger();
    QCOMPARE(m_app->document().canvas().rgbAt(0, 20), qRgb(255, 85, 255));
}

// The command line's FILE opens as Open/Import does; a bad one gives the usual message over
// an empty canvas. --help and --version print and end.
// Alt and a letter reach one entry: within each menu of the menu bar (the Export submenu and
// the recent files included) no two shown entries share an access key.
void TestApplication::accessKeysDifferWithinEachMenu()
{
    m_app->fileCommands().setRecentFiles({"/tmp/a.bmp", "/tmp/b.bmp", "/tmp/c.bmp", "/tmp/d.bmp", "/tmp/e.bmp"});
    const QList<QMenu *> menus = m_app->mainWindow().findChildren<QMenu *>();
    QVERIFY(menus.size() >= 5);
    int keyed = 0;
    for (QMenu *menu : menus) {
        QHash<QString, QString> seen;   // access key -> caption
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QString key = QKeySequence::mnemonic(a->text()).toString();
            if (key.isEmpty()) continue;   // the colour checks have none
            QVERIFY2(!seen.contains(key), qPrintable(QStringLiteral("%1: \"%2\" and \"%3\" share %4")
                                                         .arg(menu->objectName(), seen.value(key), a->text(), key)));
            seen.insert(key, a->text());
            ++keyed;
        }
    }
    QVERIFY(keyed >= 20);
    QCOMPARE(m_app->mainWindow().action("mnuRedo")->text(), QString("Re&do"));
}

void TestApplication::commandLine()
{
    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.jpg");
    {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a photo at all");
    }
    ModalDriver driver;
    driver.run({driver.message()});
    QVERIFY(!m_app->openFile(bad));
    QVERIFY(driver.done());
    QCOMPARE(driver.messages, QStringList{"Error. " + bad + ": The file is not a picture that can be read."});
    QCOMPARE(m_app->document().canvas().image(), Canvas().image());
    QCOMPARE(m_app->mainWindow().windowTitle(), QString("KPX [Untitled]"));

    const QString kpx = qEnvironmentVariable("KPX_BIN_DIR") + "/kpx";
    for (const char *option : {"--version", "--help"}) {
        QProcess p;
        p.start(kpx, {QString::fromLatin1(option)});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (QByteArray(option) == "--version") QVERIFY2(out.startsWith("KPX ") && out.count('.') >= 2, qPrintable(out));
        else QVERIFY2(out.contains("FILE") && out.contains("--version"), qPrintable(out));
    }
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
