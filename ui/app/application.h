// SPDX-License-Identifier: MIT
// The program's run: start-up, the windows it owns, and the one way out.
#pragma once

#include "core/canvas/document.h"
#include "ui/common/cues.h"
#include "ui/common/settings.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace kpx {

class MainWindow;
class TextDialog;
class ResampleDialog;
class PreferencesDialog;
class AboutDialog;
class OpenDialog;
class FileCommands;

class Application : public QObject {
    Q_OBJECT
public:
    Application();
    ~Application() override;

    // Splash, main window, settings; returns with the main window shown.
    void start();
    // Saves the settings, hides the main window and ends the event loop.
    void quit_program();
    // Opens a picture file as File > Open/Import does (the command line's FILE); a file that
    // cannot be opened is reported over the canvas as it was.
    bool openFile(const QString &path);

    Document &document() { return m_document; }
    Cues &cues() { return m_cues; }
    // The text, open and about dialogs are created when first asked for (the first paint does
    // not wait for them); settings loaded before then are held and applied at creation.
    TextDialog &textDialog();
    OpenDialog &openDialog();
    AboutDialog &aboutDialog();
    ResampleDialog &resampleDialog() { return *m_resample; }
    PreferencesDialog &preferencesDialog() { return *m_prefs; }
    MainWindow &mainWindow() { return *m_main; }
    FileCommands &fileCommands() { return *m_files; }

    // Edit > Resample, the colour-reduction notice and an export's "Resample...": true when
    // the picture was reduced.
    bool resample();

protected:
    // The main window's first paint: what the window does not need starts after it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createDialogs();
    void joinMainWindow();
    void bindSettings();

    // Runs `apply` on the dialog now when it exists, else when it is created.
    void whenText(std::function<void(TextDialog &)> apply);
    void whenOpen(std::function<void(OpenDialog &)> apply);

    Document m_document;
    Cues m_cues;
    QString m_programDir;   // ProgramDir
    std::unique_ptr<MainWindow> m_main;
    TextDialog *m_text = nullptr;   // the dialogs are owned by the main window
    ResampleDialog *m_resample = nullptr;
    PreferencesDialog *m_prefs = nullptr;
    AboutDialog *m_about = nullptr;
    OpenDialog *m_open = nullptr;
    FileCommands *m_files = nullptr;
    SettingsBinding m_settings;
    std::vector<std::function<void(TextDialog &)>> m_heldText;   // settings for the text dialog
    std::vector<std::function<void(OpenDialog &)>> m_heldOpen;   // and for the open dialog
    bool m_quitting = false;
};

// What main() sets up once the QApplication exists and before Application starts: names,
// the picture budget, the font substitutions.
void prepare_application();

// Maps the classic dialog fonts to faces this machine has.
void install_font_substitutions();

} // namespace kpx
