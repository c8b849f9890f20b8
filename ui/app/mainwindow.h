// SPDX-License-Identifier: MIT
// The main window frmMain: a frame that lays out the editor's parts and the menu bar and
// hands each command to the part that does it.
#pragma once

#include "core/export/writers.h"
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

class Cues;
class Document;
class Form;
struct ButtonColors;
class CanvasView;
class SurfaceWidget;
class ToolController;
class Palette;
class EditCommands;

class MainWindow : public QMainWindow, public EditorHost {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 588, ClientHeight = 328;

    MainWindow(Document &document, Cues &cues, QWidget *parent = nullptr);

    // EditorHost
    void update_view() override;
    void check_colors() override;
    void setNoticeVisible(bool visible) override;
    std::optional<QImage> runTextDialog(QPoint origin) override;
    QWidget *hostWidget() override { return this; }

    bool noticeVisible() const;
    // The menu entry of that objectName (every entry of the menu table exists); for tests.
    QAction *action(const QString &name) const { return m_actions.value(name); }
    // The menu entry that runs a command.
    QAction *commandAction(Command command) const { return m_commandActions[size_t(command)]; }
    // What a command does. Its menu entry (and its key) plays the entry's cue, then runs it.
    void setCommand(Command command, std::function<void()> handler);
    void setExportCommand(std::function<void(ExportFormat)> handler) { m_export = std::move(handler); }
    void runCommand(Command command);

    ToolController &tools() { return *m_tools; }
    EditCommands &editCommands() { return *m_edit; }
    CanvasView &view() { return *m_view; }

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

signals:
    void noticeClicked();
    // A picture file was dropped on the window (picture data dropped is pasted right away).
    void fileDropped(const QString &path);

protected:
    void closeEvent(QCloseEvent *) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildClient();
    void buildMenu();
    void buildToolButtons(Form &form);
    void buildNotice(Form &form);
    void showToolPictures(int selected);
    void showCoordinates(QPoint position);

    Document &m_document;
    Cues &m_cues;
    QString m_lastCoordinates;   // LastCoordinates
    CanvasView *m_view;
    SurfaceWidget *m_sample;
    SurfaceWidget *m_undo;
    ToolController *m_tools;
    Palette *m_palette;
    EditCommands *m_edit;
    QWidget *m_notice = nullptr;
    QLabel *m_coordinates;
    QList<QLabel *> m_toolButtons;
    QList<QRadioButton *> m_toolOptions;
    QList<QLabel *> m_switches;   // imgSwitch5u, imgSwitch5d
    QHash<QString, QAction *> m_actions;
    std::array<QAction *, size_t(Command::Count)> m_commandActions{};
    std::array<std::optional<Cue>, size_t(Command::Count)> m_commandCues{};
    std::array<std::function<void()>, size_t(Command::Count)> m_handlers;
    std::function<void(ExportFormat)> m_export;
};

} // namespace kpx
