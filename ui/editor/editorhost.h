// SPDX-License-Identifier: MIT
// What the editor's parts need from the window that hosts them. The window shows the picture
// by following the document's signals, so the parts only change the document.
#pragma once

#include <QImage>
#include <QPoint>

#include <optional>

class QWidget;

namespace kpx {

class CanvasView;

class EditorHost {
public:
    virtual ~EditorHost() = default;
    // Shows or hides the colour-reduction notice.
    virtual void setNoticeVisible(bool visible) = 0;
    // The TEXT tool: runs the text dialog on the canvas with the text at `origin`; the canvas
    // with the text when it was applied.
    virtual std::optional<QImage> runTextDialog(QPoint origin) = 0;
    // Parent for the editor's own messages and dialogs.
    virtual QWidget *hostWidget() = 0;
    // The zoomed view the mouse works on: its cellAt() turns positions into canvas pixels.
    virtual CanvasView &view() = 0;
};

} // namespace kpx
