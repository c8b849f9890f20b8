// SPDX-License-Identifier: MIT
#include "ui/app/application.h"
#include "ui/common/shownpalette.h"

#include "ui/app/mainwindow.h"
#include "ui/common/form.h"
#include "ui/common/look.h"
#include "ui/common/helpwindow.h"
#include "ui/editor/editcommands.h"
#include "ui/app/splash.h"
#include "ui/dialogs/aboutdialog.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/export/filecommands.h"
#include "core/export/writers.h"
#include "ui/dialogs/opendialog.h"
#include "ui/dialogs/resampledialog.h"
#include "ui/dialogs/textdialog.h"
#include "ui/editor/palette.h"

#include <QAction>

#include <utility>
#include <QLabel>

#include "core/help/version.h"
#include "core/imaging/pictureloader.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

namespace kpx {

void prepare_application()
{
    QApplication::setApplicationName(QStringLiteral("KPX"));
    QApplication::setApplicationVersion(version_number());
    QApplication::setQuitOnLastWindowClosed(false);
    // Every picture Qt decodes for us (the clipboard's too) stays within the budget.
    QImageReader::setAllocationLimit(int(kPictureByteBudget / (1024 * 1024)));
    install_style();
    install_font_substitutions();
}

void install_font_substitutions()
{
    // The small labels need a narrow face to fit their boxes. A substitute is only taken when
    // the face itself is missing, so a machine that has it keeps it; and the font list is not
    // read for that (listing every family takes longer than the window takes to show).
    const struct { const char *wanted; QStringList faces; } table[] = {
        {"MS Sans Serif", {"Liberation Sans", "Arial", "Nimbus Sans", "DejaVu Sans Condensed", "DejaVu Sans"}},
        {"Small Fonts", {"DejaVu Sans Condensed", "Liberation Sans Narrow", "Nimbus Sans Narrow", "DejaVu Sans"}},
    };
    for (const auto &row : table) QFont::insertSubstitutions(QString::fromLatin1(row.wanted), row.faces);
}

Application::Application()
    : m_programDir(QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/')))
{
}

Application::~Application() = default;

void Application::start()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Splash splash(Splash::randomPicture());

    m_main = std::make_unique<MainWindow>(m_document, m_cues);
    m_resample = new ResampleDialog(m_cues, m_main.get());

    centre_over(&splash, m_main.get());
    splash.showPainted();   // on screen before the slow part of the start

    install_help_key();
    createDialogs();
    joinMainWindow();
    bindSettings();
    m_programDir = load_settings(m_cues, m_settings);
    // The open dialog starts in the folder of the last picture opened, else at home.
    const QStringList recent = m_files->recentFiles();
    const QFileInfo last(recent.value(0));
    const QString folder = !recent.isEmpty() && last.absoluteDir().exists() ? last.absolutePath() : QDir::homePath();
    whenOpen([folder](OpenDialog &d) { d.setFolder(folder); });

    m_document.setFileTitle(QStringLiteral("UNTITLED"));

    splash.hide();
    QGuiApplication::restoreOverrideCursor();
    // The picture reader starts once the window has been painted rather than at the first Open
    // (started before, it would slow the window's own start on a small machine). The window's
    // pictures all go to kpx-read: a reader is never forked from the window's process.
    set_forked_reader_use(ForkedReaderUse::Off);
    m_main->installEventFilter(this);
    m_main->show();
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_main.get() && event->type() == QEvent::Paint) {
        m_main->removeEventFilter(this);
        QTimer::singleShot(0, this, [] { prepare_picture_readers(1); });
    }
    return QObject::eventFilter(watched, event);
}

// The dialogs that live for the whole run, hidden until used. The preferences and resample
// dialogs are made at the start (the preferences hold the viewer commands and the sound
// switches); the others on first use.
void Application::createDialogs()
{
    // The preferences show copies of the main window's two switch pictures.
    m_prefs = new PreferencesDialog(m_cues, m_main.get(), m_main->switchPicture(true), m_main->switchPicture(false));
    m_files = new FileCommands(m_document, m_cues, m_main.get(), [this]() -> OpenDialog & { return openDialog(); },
                               [this](const char *key) {
                                   const QByteArray k(key);
                                   return k == "PCBviewer"   ? m_prefs->pcbViewer()
                                          : k == "BASviewer" ? m_prefs->basViewer()
                                                             : m_prefs->ansViewer();
                               });
}

TextDialog &Application::textDialog()
{
    if (!m_text) {
        m_text = new TextDialog(m_cues, m_main.get());
        for (const auto &apply : std::exchange(m_heldText, {}))
            apply(*m_text);
    }
    return *m_text;
}

OpenDialog &Application::openDialog()
{
    if (!m_open) {
        m_open = new OpenDialog(m_cues, m_document, m_main.get());
        for (const auto &apply : std::exchange(m_heldOpen, {}))
            apply(*m_open);
    }
    return *m_open;
}

AboutDialog &Application::aboutDialog()
{
    if (!m_about)
        m_about = new AboutDialog(m_cues, m_main.get());
    return *m_about;
}

void Application::whenText(std::function<void(TextDialog &)> apply)
{
    if (m_text)
        apply(*m_text);
    else
        m_heldText.push_back(std::move(apply));
}

void Application::whenOpen(std::function<void(OpenDialog &)> apply)
{
    if (m_open)
        apply(*m_open);
    else
        m_heldOpen.push_back(std::move(apply));
}

bool Application::resample()
{
    // The strokes become part of the picture that is reduced.
    m_document.canvas().makeDrawnImageBase();
    const std::optional<QImage> reduced = m_resample->run(m_document.canvas().basePicture());
    if (!reduced) return false;
    m_document.edit([&](Canvas &c) { c.setBasePicture(*reduced); });
    // The colour check is not run again: the reduced picture has console colours only.
    m_main->setNoticeVisible(false);
    return true;
}

// The main window's commands run on the application's parts (their handlers are the rows of
// the command table, commands.h); the file commands report back to the window.
void Application::joinMainWindow()
{
    MainWindow *main = m_main.get();
    main->join(this);
    main->quitProgram = [this] { quit_program(); };
    main->saveAs = [this] { return m_files->saveAs(); };
    main->textDialog = [this](QPoint origin, const ButtonColors &colors) {
        return textDialog().run(m_document.canvas().copy(), origin, colors.left, colors.right);
    };
    main->editCommands().fitToCanvas = [this] { return openDialog().fitToCanvas(); };
    m_files->setReducer([this] { return resample(); });
    connect(m_files, &FileCommands::saveEntryEnabled, main->commandAction(Command::Save), &QAction::setEnabled);
    connect(m_files, &FileCommands::recentFilesChanged, main, &MainWindow::showRecentFiles);
}

// Where each stored setting lives while the program runs. The text and open dialogs may not
// exist yet at the start: what is loaded for them is held and set when they are created, and
// reading a setting back (at shutdown) creates them, so the file is written exactly as if
// they had been there from the start.
void Application::bindSettings()
{
    m_prefs->bindSettings(m_settings);
    m_main->bindSettings(m_settings);
    m_resample->bindSettings(m_settings);
    // A program starts in the default palette; the settings file may choose another.
    ShownPalette::instance().set(kDefaultDisplayPalette);
    m_settings.displayPalette = {[] { return QString::fromLatin1(display_palette(shown_palette()).name); },
                                 [](const QString &name) {
                                     // An unknown name keeps the palette the program has.
                                     if (const auto id = display_palette_named(name.trimmed())) ShownPalette::instance().set(*id);
                                 }};
    bind_text_style(m_settings, [this] { return textDialog().textStyle(); },
                    [this](int v) { whenText([v](TextDialog &d) { d.setTextStyle(v); }); });
    m_settings.previewToggle = {[this] { return openDialog().previewTag(); }, [this](const QString &v) {
                                    whenOpen([v = v.trimmed()](OpenDialog &d) { d.setPreviewTag(v); });
                                }};
    m_settings.afterPreviewToggle = [this] { whenOpen([](OpenDialog &d) { d.setPreviewTag(d.previewTag()); }); };
    // A list position the list does not have is refused; the list keeps its choice. While
    // the dialog is not there, the position is taken and checked when it is set.
    auto position = [this](auto get, auto set) {
        return NumberSetting{[this, get] { return get(textDialog()); }, [this, get, set](int v) {
                                 whenText([set, v](TextDialog &d) { set(d, v); });
                                 return !m_text || get(*m_text) == v;
                             }};
    };
    m_settings.font = position([](TextDialog &d) { return d.fontPosition(); },
                               [](TextDialog &d, int v) { d.setFontPosition(v); });
    m_settings.fontSize = position([](TextDialog &d) { return d.fontSizePosition(); },
                                   [](TextDialog &d, int v) { d.setFontSizePosition(v); });
    m_settings.text = {[this] { return textDialog().text(); },
                       [this](const QString &v) { whenText([v](TextDialog &d) { d.setText(v); }); }};
    // "Fit to canvas" is ticked unless the file says otherwise.
    m_settings.fitToCanvas = {[this] { return openDialog().fitToCanvas() ? 1 : 0; }, [this](int v) {
                                  if (v != 0 && v != 1) return false;
                                  whenOpen([v](OpenDialog &d) { d.setFitToCanvas(v == 1); });
                                  return true;
                              }};
    // The SAUCE record is off unless the file says 1.
    auto sauce = [this](auto change) {
        FileCommands::SauceSettings s = m_files->sauceSettings();
        change(s);
        m_files->setSauceSettings(s);
    };
    m_settings.sauce = {[this] { return m_files->sauceSettings().on ? 1 : 0; }, [sauce](int v) {
                            if (v != 0 && v != 1) return false;
                            sauce([v](auto &s) { s.on = v == 1; });
                            return true;
                        }};
    m_settings.sauceAuthor = {[this] { return m_files->sauceSettings().author; },
                              [sauce](const QString &v) { sauce([&v](auto &s) { s.author = v; }); }};
    m_settings.sauceGroup = {[this] { return m_files->sauceSettings().group; },
                             [sauce](const QString &v) { sauce([&v](auto &s) { s.group = v; }); }};
    for (int i = 0; i < FileCommands::kRecentFiles; ++i)
        m_settings.recent[i] = {[this, i] { return m_files->recentFiles().value(i); },
                                [this](const QString &v) { m_files->setRecentFiles(m_files->recentFiles() << v); }};
}

bool Application::openFile(const QString &path)
{
    return m_files->openFile(path);
}

void Application::quit_program()
{
    if (m_quitting) return;
    m_quitting = true;
    save_settings(m_programDir, m_settings);
    m_main->hide();
    QCoreApplication::exit(0);
}

} // namespace kpx
