// Undo, Copy, Paste and New.
#pragma once

#include <QObject>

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
