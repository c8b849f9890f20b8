// SPDX-License-Identifier: MIT
// The main window frmMain: a frame that lays out the editor's parts and the menu bar and
// hands each command to the part that does it.
#pragma once

#include "ui/app/commands.h"
#include "ui/app/menutable.h"
#include "ui/editor/editorhost.h"

#include <array>

#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QRadioButton;

namespace kpx {

class Application;
class Cues;
class Document;
class Form;
struct ButtonColors;
class CanvasView;
class ColorChecks;
class SurfaceWidget;
class ToolController;
class Palette;
class EditCommands;
struct SettingsBinding;

class MainWindow : public QMainWindow, public EditorHost {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 588, ClientHeight = 328;

    MainWindow(Document &document, Cues &cues, QWidget *parent = nullptr);

    // Gives the views a fresh copy of the canvas (the zoomed view with its downgrade marks and
    // the 1:1 sample) and the thumbnail the picture Undo returns to. They follow the document
    // by themselves; this is for the start and for the marks switched on or off.
    void update_view();
    // The colour checks, which drive the colour-reduction notice.
    ColorChecks &colorChecks() { return *m_checks; }

    // EditorHost
    void setNoticeVisible(bool visible) override;
    std::optional<QImage> runTextDialog(QPoint origin) override;
    QWidget *hostWidget() override { return this; }

    bool noticeVisible() const;
    // The menu entry of that objectName (every entry of the menu table exists); for tests.
    QAction *action(const QString &name) const { return m_actions.value(name); }
    // The menu entry that runs a command.
    QAction *commandAction(Command command) const { return m_commandActions[size_t(command)]; }
    // Runs a command as its menu entry, key, button or drop does: its row of the command table
    // (commands.h) plays the cue and runs the handler.
    void runCommand(Command command, const CommandArg &arg = {});
    // The application's file commands and dialogs, which its commands run on; until then
    // those commands do nothing.
    void join(Application *application) { m_application = application; }
    // The File menu's recent files, newest first.
    void showRecentFiles(const QStringList &files);

    ToolController &tools() { return *m_tools; }
    EditCommands &editCommands() { return *m_edit; }
    Palette &palette() { return *m_palette; }
    CanvasView &view() override { return *m_view; }

    // The client area's size when the window is not maximised, as the settings keep it; a
    // restored size is never below the classic one.
    QSize keptClientSize() const;
    void restoreClientSize(QSize size);
    // Binds the window's own settings: its size, whether it is maximised, the zoom and the grid.
    void bindSettings(SettingsBinding &binding);

    // Before New, Open/Import, Exit and closing the window: when the picture has unsaved
    // changes, asks whether to save them first. False when the user cancelled (or the save
    // did not happen); the command then stops.
    bool mayDropChanges();

    // The hidden switch pictures the preferences copy: imgSwitch5u (on), imgSwitch5d (off).
    QPixmap switchPicture(bool on) const { return m_switches.value(on ? 0 : 1)->pixmap(); }

    // Set by the application: the single way out, the text tool's dialog and Save As (true
    // when the file was written).
    std::function<void()> quitProgram;
    std::function<std::optional<QImage>(QPoint origin, const ButtonColors &colors)> textDialog;
    std::function<bool()> saveAs;

protected:
    void closeEvent(QCloseEvent *) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildClient();
    // Places what follows the client area's size (the view, its frame, what lies below it).
    void layoutClient(QSize size);
    void buildMenu();
    void buildToolButtons(Form &form);
    void buildNotice(Form &form);
    void showToolPictures(int selected);
    // The commands that work on selected cells are on while cells are selected.
    void enableSelectionCommands(bool selected);
    void showCoordinates(QPointF position);
    void showCanvas();
    void showUndoPicture();

    Document &m_document;
    Cues &m_cues;
    QString m_lastCoordinates;   // LastCoordinates
    CanvasView *m_view;
    SurfaceWidget *m_sample;
    SurfaceWidget *m_undo;
    ToolController *m_tools;
    Palette *m_palette;
    EditCommands *m_edit;
    ColorChecks *m_checks;
    QWidget *m_notice = nullptr;
    QLabel *m_coordinates;
    QList<QLabel *> m_toolButtons;
    QList<QRadioButton *> m_toolOptions;
    QList<QLabel *> m_switches;   // imgSwitch5u, imgSwitch5d
    QList<std::pair<QWidget *, QRect>> m_frameBars, m_belowView;   // at the classic size
    QHash<QString, QAction *> m_actions;
    std::array<QAction *, size_t(Command::Count)> m_commandActions{};
    QList<QAction *> m_recentEntries;   // by place in the list
    Application *m_application = nullptr;
};

} // namespace kpx
