// SPDX-License-Identifier: MIT
// Every window and dialog of the program opened in turn as the user opens them (menu entries,
// the text tool, an export, a question), each photographed with the whole screen by
// ImageMagick's `import -window root`, for looking at them at a scale factor
// (QT_SCALE_FACTOR). Not a test: bench/window_shots.sh runs it at 100, 150 and 200 %.
// Usage: window_shots OUTPUT_FOLDER   (on an X display; writes OUTPUT_FOLDER/NN-name.png)
#include "core/canvas/document.h"
#include "core/color/consolecolor.h"
#include "core/export/writers.h"
#include "ui/app/application.h"
#include "ui/app/mainwindow.h"
#include "ui/app/splash.h"
#include "ui/common/helpwindow.h"
#include "ui/dialogs/opendialog.h"
#include "ui/editor/canvasview.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kpx;

namespace {

// One picture: what opens the window (it may run the window's own event loop), the window
// to photograph (by objectName) and what to do with windows that come up on the way there.
struct Shot {
    QString file;
    std::function<void()> open;
    QString window;
    std::function<void(QWidget *)> onTheWay = {};   // given each other modal window that shows
    std::function<void(QWidget *)> close = {};      // else Escape for a dialog, close() for a window
    std::function<void(QWidget *)> ready = {};      // done to the window before its picture
};

QWidget *shown_window(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name) return w;
    return nullptr;
}

// A picture in colours a console cannot show, to open: a hue sweep over a grey ramp.
QImage photo_like(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor::fromHsv(x * 359 / (w - 1), 200, 60 + y * 195 / (h - 1)));
    return image;
}

class Photographer : public QObject {
public:
    Photographer(QString outDir, std::vector<Shot> shots) : m_out(std::move(outDir)), m_shots(std::move(shots)) {}

    void start() { QTimer::singleShot(0, this, [this] { next(); }); }

private:
    void next()
    {
        if (m_index >= m_shots.size()) {
            QCoreApplication::exit(0);
            return;
        }
        m_waited = 0;
        const Shot &shot = m_shots[m_index];
        std::printf("%s\n", qPrintable(shot.file));
        std::fflush(stdout);
        QTimer::singleShot(0, this, [this] { poll(); });
        // The opening may run a modal loop that lasts until the picture has been taken.
        QTimer::singleShot(0, this, [open = shot.open] { if (open) open(); });
    }

    void poll()
    {
        const Shot &shot = m_shots[m_index];
        if (QWidget *w = shown_window(shot.window); w && (!QApplication::activeModalWidget() || QApplication::activeModalWidget() == w)) {
            if (shot.ready) shot.ready(w);
            // Time for the window manager to frame it and for the last paint.
            QTimer::singleShot(700, this, [this, name = shot.window] { take(name); });
            return;
        }
        if (QWidget *modal = QApplication::activeModalWidget(); modal && shot.onTheWay && modal != m_handled) {
            m_handled = modal;
            QTimer::singleShot(300, this, [modal = QPointer<QWidget>(modal), f = shot.onTheWay] { if (modal) f(modal); });
        }
        if (++m_waited > 100) {
            std::fprintf(stderr, "%s did not show\n", qPrintable(shot.window));
            finish(nullptr);
            return;
        }
        QTimer::singleShot(100, this, [this] { poll(); });
    }

    void take(const QString &name)
    {
        const Shot &shot = m_shots[m_index];
        const QString path = QStringLiteral("%1/%2-%3.png").arg(m_out).arg(m_index, 2, 10, QLatin1Char('0')).arg(shot.file);
        if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0)
            std::fprintf(stderr, "import failed for %s\n", qPrintable(path));
        finish(shown_window(name));
    }

    void finish(QWidget *w)
    {
        const Shot &shot = m_shots[m_index];
        if (w) {
            if (shot.close) shot.close(w);
            else if (qobject_cast<QDialog *>(w)) QTest::keyClick(w, Qt::Key_Escape);
            else w->close();
        }
        // Whatever is still modal on the way back (a save dialog a question came from) goes too.
        QTimer::singleShot(300, this, [this] {
            for (int i = 0; i < 5; ++i)
                if (QWidget *modal = QApplication::activeModalWidget()) QTest::keyClick(modal, Qt::Key_Escape);
            ++m_index;
            m_handled = nullptr;
            QTimer::singleShot(300, this, [this] { next(); });
        });
    }

    QString m_out;
    std::vector<Shot> m_shots;
    size_t m_index = 0;
    int m_waited = 0;
    QPointer<QWidget> m_handled;
};

// Types `name` into the save dialog and presses its OK.
void save_as_name(QWidget *dialog, const QString &name)
{
    if (dialog->objectName() != QLatin1String("frmSave")) return;
    dialog->findChild<QLineEdit *>(QStringLiteral("txtSaveName"))->setText(name);
    dialog->findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    prepare_application();

    // A folder of pictures with long names for the file lists, and files to replace; always the
    // same name, so that two runs' pictures can be compared pixel for pixel.
    const QString folder = QDir::tempPath() + QStringLiteral("/kpx-window-shots");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QImage photo = photo_like(320, 200);
    for (const char *name : {"harbour at dawn from the lighthouse steps, second try.png",
                             "a rather long name for a picture of the old mill.jpg", "cat.bmp", "logo.gif"})
        photo.save(folder + QLatin1Char('/') + QLatin1String(name));
    const QString existing = folder + QStringLiteral("/UNTITLED.BMP");
    photo.save(existing, "BMP");

    Application app;
    app.start();
    MainWindow &main = app.mainWindow();
    app.openDialog().setFolder(folder);
    auto menu = [&main](const char *entry) { return [&main, entry] { main.action(QString::fromLatin1(entry))->trigger(); }; };
    // Bars in the 16 colours, and two bright colours in one cell (a downgrade to report).
    auto draw = [&app] {
        app.document().edit([](Canvas &c) {
            for (int i = 0; i < 16; ++i) c.drawBox(QPoint(3 + i * 4, 4), QPoint(5 + i * 4, 40), console_rgb(i));
            c.drawLine(QPoint(3, 42), QPoint(70, 42), console_rgb(12));
            c.drawLine(QPoint(3, 43), QPoint(70, 43), console_rgb(14));
        });
    };
    auto click = [](const char *button) {
        return [button](QWidget *w) { w->findChild<QPushButton *>(QLatin1String(button))->click(); };
    };

    const auto keep = [](QWidget *) {};   // the main window stays
    std::vector<Shot> shots = {
        {QStringLiteral("main"), [] {}, QStringLiteral("frmMain"), {}, keep},
        {QStringLiteral("main-open"), menu("mnuOpen"), QStringLiteral("frmLoadBMP")},
        {QStringLiteral("main-open-preview"), menu("mnuOpen"), QStringLiteral("frmLoadBMP"), {},
         [click](QWidget *w) { click("cmdPreview")(w); QTest::keyClick(w, Qt::Key_Escape); }, click("cmdPreview")},
        {QStringLiteral("main-drawn"), draw, QStringLiteral("frmMain"), {}, keep},
        {QStringLiteral("save-as"), menu("mnuSaveAs"), QStringLiteral("frmSave")},
        {QStringLiteral("replace-question"), menu("mnuSaveAs"), QStringLiteral("kpxReplace"),
         [existing](QWidget *w) { save_as_name(w, existing); }},
        {QStringLiteral("export-ans23"), [&main] { main.runCommand(Command::Export, CommandArg{int(ExportFormat::Ansi23)}); },
         QStringLiteral("frmSave")},
        {QStringLiteral("console-preview"), [&main] { main.runCommand(Command::Export, CommandArg{int(ExportFormat::Ansi23)}); },
         QStringLiteral("frmPreview"), [folder](QWidget *w) {
             save_as_name(w, folder + QStringLiteral("/SCREEN.ANS"));
             if (w->objectName() == QLatin1String("kpxMessage")) QTest::keyClick(w, Qt::Key_Return);   // the downgrades
         }},
        {QStringLiteral("preview-export-file"), menu("mnuPreviewExport"), QStringLiteral("QFileDialog")},
        {QStringLiteral("export-properties"), menu("mnuExportProperties"), QStringLiteral("frmExportProperties")},
        {QStringLiteral("preferences"), menu("mnuOptions"), QStringLiteral("frmOptions")},
        {QStringLiteral("text"), [&main] { main.runTextDialog(QPoint(10, 10)); }, QStringLiteral("frmText")},
        {QStringLiteral("check-colors"), menu("mnuCheckColorsPP"), QStringLiteral("kpxMessage")},
        {QStringLiteral("help"), [&main] { show_help(&main, 1000); }, QStringLiteral("helpWindow")},
        {QStringLiteral("about"), menu("mnuAbout"), QStringLiteral("frmAbout")},
        {QStringLiteral("main-picture"), [&app, folder] { app.openFile(folder + QStringLiteral("/cat.bmp")); },
         QStringLiteral("frmMain"), {}, keep},
        {QStringLiteral("reduce-question"), [&main] { main.runCommand(Command::Export, CommandArg{int(ExportFormat::Ansi23)}); },
         QStringLiteral("kpxReduceFirst")},
        {QStringLiteral("resample"), menu("mnuDither"), QStringLiteral("frmDither")},
        {QStringLiteral("unsaved-question"), [draw, menu] { draw(); menu("mnuNew")(); }, QStringLiteral("kpxUnsaved")},
        {QStringLiteral("main-maximised"), [&main] { main.showMaximized(); }, QStringLiteral("frmMain"), {}, keep},
        {QStringLiteral("main-maximised-grid"), [&main, menu] { menu("mnuGrid")(); main.action(QStringLiteral("mnuZoomIn"))->trigger(); },
         QStringLiteral("frmMain"), {}, [&main](QWidget *) { main.action(QStringLiteral("mnuGrid"))->trigger(); main.showNormal(); }},
        {QStringLiteral("splash"), [] { (new Splash(0))->show(); }, QStringLiteral("frmStart"),
         {}, [](QWidget *w) { w->close(); w->deleteLater(); }},
    };
    // Each export's save dialog (their captions differ).
    for (const ExportFormatInfo &info : export_formats())
        if (info.format != ExportFormat::Ansi23)
            shots.insert(shots.begin() + 6, Shot{QStringLiteral("export-") + QString::fromLatin1(info.menuName),
                                                 [&main, f = info.format] { main.runCommand(Command::Export, CommandArg{int(f)}); },
                                                 QStringLiteral("frmSave")});

    Photographer photographer(out, std::move(shots));
    photographer.start();
    const int code = QApplication::exec();
    return code;
}
