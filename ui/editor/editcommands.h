// SPDX-License-Identifier: MIT
// Undo, Redo, Copy, Cut, Paste, Delete, the flips and New (their cues come with their menu
// entries). Copy, Cut, Delete and the flips work on the selection of the SELECT tool.
#pragma once

#include <QObject>

#include <functional>

class QImage;

namespace kpx {

class Document;
class EditorHost;
class ToolController;

class EditCommands : public QObject {
    Q_OBJECT
public:
    EditCommands(Document &document, EditorHost &host, ToolController &tools, QObject *parent = nullptr);

    // The canvas as it was before the last step; the thumbnail then shows the step before.
    void undo();
    // Takes back the last Undo.
    void redo();
    // The selected cells (or the floating piece), without a selection the drawn image (strokes
    // included), onto the system clipboard as a picture.
    void copy();
    // Copy, then Delete: one step.
    void cut();
    // The clipboard's picture as a floating piece at the top-left of the view, ready to be
    // moved; without a picture nothing changes.
    void paste();
    // A picture (the clipboard's, or one dropped on the window) as a floating piece: one larger
    // than the canvas is fitted to it when fitToCanvas says so.
    void pastePicture(const QImage &picture);
    // The selected cells take the right colour (a floating piece is taken away).
    void deleteSelection();
    // The selected cells (or the floating piece) mirrored left to right, or top to bottom.
    void flipHorizontal();
    void flipVertical();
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
    ToolController &m_tools;
};

} // namespace kpx
