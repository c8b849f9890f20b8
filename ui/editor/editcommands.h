// SPDX-License-Identifier: MIT
// Undo, Redo, Copy, Paste and New (their cues come with their menu entries).
#pragma once

#include <QObject>

#include <functional>

class QImage;

namespace kpx {

class Document;
class EditorHost;

class EditCommands : public QObject {
    Q_OBJECT
public:
    EditCommands(Document &document, EditorHost &host, QObject *parent = nullptr);

    // The canvas as it was before the last step; the thumbnail then shows the step before.
    void undo();
    // Takes back the last Undo.
    void redo();
    // The drawn image (strokes included) onto the system clipboard as a picture.
    void copy();
    // The clipboard's picture as the canvas's base picture; without a picture nothing changes.
    void paste();
    // A picture (the clipboard's, or one dropped on the window) as the canvas's base picture:
    // one larger than the canvas is fitted to it when fitToCanvas says so.
    void pastePicture(const QImage &picture);
    // The open dialog's "Fit to canvas"; unset means never.
    std::function<bool()> fitToCanvas;
    // An empty canvas in the background colour, no file. One step: Undo brings the picture back.
    void new_image();

signals:
    // File > Save is switched off by New.
    void saveEnabledChanged(bool enabled);

private:
    Document &m_document;
    EditorHost &m_host;
};

} // namespace kpx
