/*
 * Builds the program's main window and dialogs, hands them m_state, and connects menu actions and
 * signals between them. File commands and dialogs report changes through signals, which make the
 * main window redraw. Stored settings are reached through getters and setters that call into live
 * dialogs, so loading comes after those dialogs are built and quit_program() saves while they
 * still exist. start() shows the window last and returns; the event loop is run by the caller.
 */
#include "app/application.h"

#include "app/mainwindow.h"
#include "app/helpwindow.h"
#include "app/splash.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/preferencesdialog.h"
#include "export/filecommands.h"
#include "export/writers.h"
#include "imaging/opendialog.h"
#include "imaging/resampledialog.h"
#include "texttool/textdialog.h"

#include <QAction>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

namespace kpx {

// Needs a QApplication, because QFontDatabase does. An installed family is left alone; for a
// missing one Qt tries the listed faces in order, so without "Small Fonts" it looks for "DejaVu
// Sans Condensed" first.
void install_font_substitutions()
{
    const QStringList families = QFontDatabase::families();
    // The small labels need a narrow face to fit their boxes.
    const struct { const char *wanted; QStringList faces; } table[] = {
        {"MS Sans Serif", {"DejaVu Sans", "Liberation Sans", "Arial", "Sans Serif"}},
        {"Small Fonts", {"DejaVu Sans Condensed", "Nimbus Sans Narrow", "Liberation Sans Narrow", "DejaVu Sans"}},
    };
    for (const auto &row : table)
        if (!families.contains(QString::fromLatin1(row.wanted)))
            QFont::insertSubstitutions(QString::fromLatin1(row.wanted), row.faces);
}

Application::Application()
{
    // applicationDirPath() has no trailing separator, so one is added here and file names can be
    // appended directly.
    m_state.programDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

// Defined here because deleting the MainWindow held by the unique_ptr needs its complete type.
Application::~Application() = default;

void Application::start()
{
    // Override cursors form a stack, so this call must be matched by the restoreOverrideCursor()
    // near the end.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Splash splash(Splash::randomPicture());

    m_main = std::make_unique<MainWindow>(m_state);
    // The window asks to quit through this callback, so that settings are saved before the event
    // loop ends.
    m_main->quitProgram = [this] { quit_program(); };

    m_resample = new ResampleDialog(m_state, m_main.get());
    connect(m_resample, &ResampleDialog::resampled, m_main.get(), [this] {
        m_main->update_view();
        m_main->setNoticeVisible(false);
    });
    connect(m_main->action(QStringLiteral("mnuDither")), &QAction::triggered, m_resample,
            [this] { m_resample->runResample(ResampleDialog::Origin::Menu); });
    // Same run as the menu entry; the Origin value tells runResample() which of the two asked.
    connect(m_main.get(), &MainWindow::noticeClicked, m_resample,
            [this] { m_resample->runResample(ResampleDialog::Origin::Notice); });

    // The handlers capture this and read members such as m_files only when triggered. That is why
    // they can be connected before m_files is created further down.
    auto menu = [this](const char *name, auto handler) {
        connect(m_main->action(QString::fromLatin1(name)), &QAction::triggered, m_main.get(), handler);
    };
    menu("mnuOpen", [this] { m_files->openImport(); });
    menu("mnuSaveAs", [this] { m_files->saveAs(); });
    menu("mnuCheckColors", [this] { m_files->checkColors(); });
    menu("mnuCheckColorsPP", [this] { m_files->checkColorsPaired(); });
    // The format is copied into the lambda, since info is only a loop reference.
    for (const ExportFormatInfo &info : export_formats())
        menu(info.menuName, [this, f = info.format] { m_files->exportTo(f); });
    connect(m_main->action(QStringLiteral("mnuOptions")), &QAction::triggered, m_prefs, [this] { m_prefs->showFromMenu(); });
    connect(m_main->action(QStringLiteral("mnuAbout")), &QAction::triggered, m_about, [this] { m_about->showFromMenu(); });
    connect(m_main->action(QStringLiteral("mnuHelpContents")), &QAction::triggered, m_main.get(), [] { send_help_key(); });

    // Centres the splash over the main window: with outer.left() 100, a width of 640 and a splash
    // 240 wide, x is 100 + (640 - 240) / 2 = 300.
    const QRect outer = m_main->frameGeometry();
    splash.move(outer.left() + (outer.width() - splash.width()) / 2, outer.top() + (outer.height() - splash.height()) / 2);
    splash.show();
    // The event loop is not running yet, so the splash is painted at once instead of waiting for a
    // paint event.
    splash.repaint();

    install_help_key();
    m_prefs = new PreferencesDialog(m_state, m_main.get());
    m_about = new AboutDialog(m_state, m_main.get());
    m_open = new OpenDialog(m_state, m_main.get());
    connect(m_open, &OpenDialog::canvasChanged, m_main.get(), [this] { m_main->update_view(); });
    // m_open is dereferenced here and must exist already. The lambda wraps the key in a QByteArray
    // to compare its text rather than its pointer; a key other than the two named gets the ANS
    // viewer.
    m_files = new FileCommands(m_state, m_main.get(), *m_open, [this](const char *key) {
        const QByteArray k(key);
        return k == "PCBviewer" ? m_prefs->pcbViewer() : k == "BASviewer" ? m_prefs->basViewer() : m_prefs->ansViewer();
    });
    connect(m_files, &FileCommands::canvasChanged, m_main.get(), [this] { m_main->update_view(); });
    connect(m_files, &FileCommands::titleChanged, m_main.get(), &MainWindow::setWindowTitle);
    connect(m_files, &FileCommands::saveEntryEnabled, m_main->action(QStringLiteral("mnuSave")), &QAction::setEnabled);
    connect(m_files, &FileCommands::noticeVisibilityChanged, m_main.get(), [this](bool v) { m_main->setNoticeVisible(v); });

    // The dialogs that live for the whole run, hidden until used.
    m_text = new TextDialog(m_state, m_main.get());
    connect(m_text, &TextDialog::canvasChanged, m_main.get(), [this] { m_main->update_view(); });
    // Runs the text dialog modally. The result is cleared first so that a 1 left by an earlier
    // dialog cannot count as acceptance; only a 1 set during this run returns true.
    m_main->textDialog = [this] {
        m_state.dialogResult = 0;
        m_text->start(m_state.sample.copy());
        m_text->exec();
        return m_state.dialogResult == 1;
    };

    // Where each stored setting lives while the program runs.
    m_prefs->bindSettings(m_settings);
    bind_text_style(m_settings, m_state);
    m_settings.previewToggle = {[this] { return m_open->previewTag(); },
                                [this](const QString &v) { m_open->setPreviewTag(v.trimmed()); }};
    // Writes the current tag back through its own setter, so whatever setPreviewTag() does is done
    // again.
    m_settings.afterPreviewToggle = [this] { m_open->setPreviewTag(m_open->previewTag()); };
    // The setter reads the position back and returns false if the dialog did not take the value,
    // so the caller can tell that a stored position was not accepted.
    m_settings.font = {[this] { return m_text->fontPosition(); }, [this](int v) {
                           m_text->setFontPosition(v);
                           return m_text->fontPosition() == v;
                       }};
    m_settings.fontSize = {[this] { return m_text->fontSizePosition(); }, [this](int v) {
                               m_text->setFontSizePosition(v);
                               return m_text->fontSizePosition() == v;
                           }};
    m_settings.text = {[this] { return m_text->text(); }, [this](const QString &v) { m_text->setText(v); }};
    // Must follow the bindings above, through which stored values reach the dialogs, and precede
    // show(), so the window first appears with them applied.
    load_settings(m_state, m_settings);

    m_state.fileTitle = QStringLiteral("UNTITLED");

    splash.hide();
    QGuiApplication::restoreOverrideCursor();
    m_main->update_view();
    m_main->show();
}

void Application::quit_program()
{
    // A second request, for instance one arriving while the first is still saving, returns here,
    // so the settings are written once.
    if (m_quitting) return;
    m_quitting = true;
    save_settings(m_state, m_settings);
    m_main->hide();
    // Hiding the window does not end the program, because main() turns off quitting on the last
    // closed window.
    QCoreApplication::exit(0);
}

} // namespace kpx
