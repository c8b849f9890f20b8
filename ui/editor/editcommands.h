// Undo, Copy, Paste and New.
#pragma once

#include <QObject>

#include <functional>

class QImage;

namespace kpx {

struct AppState;
class EditorHost;

class EditCommands : public QObject {
    Q_OBJECT
public:
    EditCommands(AppState &state, EditorHost &host, QObject *parent = nullptr);

    // The snapshot back on the canvas; the snapshot stays, so a second Undo gives the same.
    void undo();
    // The drawn image (strokes included) onto the system clipboard as a picture.
    void copy();
    // The clipboard's picture as the canvas's base picture; without a picture nothing changes.
    void paste();
    // A picture (the clipboard's, or one dropped on the window) as the canvas's base picture:
    // one larger than the canvas is fitted to it when fitToCanvas says so.
    void pastePicture(const QImage &picture);
    // The open dialog's "Fit to canvas"; unset means never.
    std::function<bool()> fitToCanvas;
    // An empty canvas in the background colour, no snapshot, no file.
    void new_image();

signals:
    // File > Save is switched off by New.
    void saveEnabledChanged(bool enabled);

private:
    AppState &m_state;
    EditorHost &m_host;
};

} // namespace kpx
