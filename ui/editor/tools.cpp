// SPDX-License-Identifier: MIT
#include "ui/editor/tools.h"

#include "core/canvas/document.h"
#include "ui/common/cues.h"
#include "ui/editor/canvasview.h"
#include "ui/editor/editorhost.h"
#include "ui/editor/palette.h"

#include <array>

namespace kpx {

namespace {

// PIXEL: a stroke of dots while a button is held.
struct Dot {
    static void press(ToolWork &w, int button, QPoint at)
    {
        if (bool *flag = w.strokeFlag(button)) {
            w.document.beginStep();
            *flag = true;
            w.document.draw([&](Canvas &c) { c.drawDot(at, w.colors.of(button)); });
        }
    }
    static void release(ToolWork &w, int button, QPoint)
    {
        if (bool *flag = w.strokeFlag(button)) {
            *flag = false;
            w.finishStroke();
        }
    }
};

// LINE and BOX start alike: the canvas is kept as it was, and the drag draws over that copy.
// LINE strokes belong to their button; a BOX drag starts with any button and keeps one flag
// for all of them. A second button pressed during a drag starts nothing: taking a new copy
// then would bake the rubber band into the picture.
void start_drag(ToolWork &w, bool *flag, QPoint at)
{
    if (!flag || w.leftStroke || w.rightStroke) return;
    w.document.beginStep();
    w.buffer = w.document.canvas().copy();
    *flag = true;
    w.anchor = at;
}

// LINE: a rubber band from the press to the pointer, drawn for good at the release.
struct Line {
    static void press(ToolWork &w, int button, QPoint at) { start_drag(w, w.strokeFlag(button), at); }
    static void move(ToolWork &w, int buttons, QPoint position)
    {
        const bool *flag = w.strokeFlag(buttons);   // both buttons held: no flag, no band
        const QPoint at = w.cellAt(position);
        if (flag && *flag) w.drawRubberBand(&Canvas::drawLine, at, buttons);
    }
    static void release(ToolWork &w, int button, QPoint position)
    {
        if (bool *flag = w.strokeFlag(button); flag && *flag) {
            w.drawRubberBand(&Canvas::drawLine, w.cellAt(position), button);
            *flag = false;
            w.finishStroke();
        }
    }
};

// BOX: as LINE, with one flag whichever button began the drag.
struct Box {
    static void press(ToolWork &w, int, QPoint at) { start_drag(w, &w.leftStroke, at); }
    static void move(ToolWork &w, int buttons, QPoint position)
    {
        // With both buttons held the canvas shows no band, as it was when the drag started.
        if (w.leftStroke) w.drawRubberBand(&Canvas::drawBox, w.cellAt(position), buttons);
    }
    static void release(ToolWork &w, int button, QPoint position)
    {
        if (w.leftStroke) {
            w.drawRubberBand(&Canvas::drawBox, w.cellAt(position), button);
            w.leftStroke = false;
            w.finishStroke();
        }
    }
};

// TEXT: the text dialog at the pressed cell.
struct Text {
    static void press(ToolWork &w, int, QPoint at)
    {
        if (const std::optional<QImage> picture = w.host.runTextDialog(at))
            w.document.receive([&](Canvas &c) { c.setBasePicture(*picture); });
    }
};

// FILL: a flood fill at the release, in the colour of the button last released over it.
struct Fill {
    static void release(ToolWork &w, int button, QPoint position)
    {
        const QPoint at = w.cellAt(position);
        if (button == 1 || button == 2) w.fillColor = w.colors.of(button);
        // Outside the canvas, or on a pixel that already has the colour: nothing changes.
        w.document.edit([&](Canvas &c) {
            c.setPenWidth(1);
            c.floodFill(at, w.fillColor);
        });
    }
};

constexpr std::array kToolTable = {
    ToolSpec{"pixel", {6, 76}, &Dot::press, nullptr, &Dot::release},
    ToolSpec{"line", {42, 76}, &Line::press, &Line::move, &Line::release},
    ToolSpec{"box", {78, 76}, &Box::press, &Box::move, &Box::release},
    ToolSpec{"text", {6, 100}, &Text::press, nullptr, nullptr},
    ToolSpec{"fill", {42, 100}, nullptr, nullptr, &Fill::release},
};

} // namespace

std::span<const ToolSpec> tool_table()
{
    return kToolTable;
}

QPoint ToolWork::cellAt(QPoint position)
{
    cell = host.view().cellAt(position);
    return cell;
}

bool *ToolWork::strokeFlag(int button)
{
    if (button == 1) return &leftStroke;
    if (button == 2) return &rightStroke;
    return nullptr;
}

void ToolWork::finishStroke()
{
    if (!leftStroke && !rightStroke) document.endStep();
}

void ToolWork::drawRubberBand(void (Canvas::*shape)(QPoint, QPoint, QRgb), QPoint to, int button)
{
    document.draw([&](Canvas &canvas) {
        canvas.setBasePicture(buffer);
        canvas.setPenWidth(brushSize);
        if (button == 1 || button == 2) (canvas.*shape)(anchor, to, colors.of(button));
    });
}

ToolController::ToolController(Document &document, Cues &cues, const ButtonColors &colors, EditorHost &host,
                               QObject *parent)
    : QObject(parent), m_cues(cues), m_work(document, host, colors)
{
}

void ToolController::selectTool(int index)
{
    if (index < 0 || index >= int(tool_table().size())) return;
    m_cues.play(Cue::Switch);
    m_tool = index;
    emit toolChanged(index);
}

void ToolController::press(int button, QPoint position)
{
    m_work.document.canvas().setPenWidth(m_work.brushSize);
    const QPoint at = m_work.cellAt(position);
    if (const auto handler = tool_table()[m_tool].press) handler(m_work, button, at);
}

void ToolController::move(int buttons, QPoint position)
{
    if (const auto handler = tool_table()[m_tool].move) handler(m_work, buttons, position);
}

void ToolController::release(int button, QPoint position)
{
    if (const auto handler = tool_table()[m_tool].release) handler(m_work, button, position);
}

} // namespace kpx
