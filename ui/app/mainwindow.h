// The main window frmMain: a frame that lays out the editor's parts and the menu bar and
// hands each command to the part that does it.
#pragma once

#include "ui/editor/editorhost.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;

namespace kpx {

struct AppState;
class CanvasView;
class SurfaceWidget;
class ToolController;
class Palette;
class EditCommands;

class MainWindow : public QMainWindow, public EditorHost {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 588, ClientHeight = 328;

    explicit MainWindow(AppState &state, QWidget *parent = nullptr);

    // EditorHost
    void update_view() override;
    void check_colors() override;
    void setNoticeVisible(bool visible) override;
    void setCaption(const QString &caption) override;
    bool runTextDialog() override;
    QWidget *hostWidget() override { return this; }

    bool noticeVisible() const;
    // The menu entry of that objectName (every entry of the menu table exists).
    QAction *action(const QString &name) const { return m_actions.value(name); }

    ToolController &tools() { return *m_tools; }
    EditCommands &editCommands() { return *m_edit; }
    CanvasView &view() { return *m_view; }

    // Set by the application: the single way out, and the text tool's dialog.
    std::function<void()> quitProgram;
    std::function<bool()> textDialog;

signals:
    void noticeClicked();
    // A picture file was dropped on the window (picture data dropped is pasted right away).
    void fileDropped(const QString &path);

protected:
    void closeEvent(QCloseEvent *) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildMenu();
    void buildToolButtons(QWidget *client);
    void buildNotice(QWidget *client);
    void showToolPictures(int selected);
    void showCoordinates(QPoint position);

    AppState &m_state;
    CanvasView *m_view;
    SurfaceWidget *m_sample;
    SurfaceWidget *m_undo;
    ToolController *m_tools;
    Palette *m_palette;
    EditCommands *m_edit;
    QWidget *m_notice = nullptr;
    QLabel *m_coordinates;
    QList<QLabel *> m_toolButtons;
    QHash<QString, QAction *> m_actions;
};

} // namespace kpx
