#include "ui/editor/tools.h"

#include "ui/common/appstate.h"
#include "ui/editor/canvasview.h"
#include "ui/editor/editorhost.h"

namespace kpx {

ToolController::ToolController(AppState &state, EditorHost &host, QObject *parent)
    : QObject(parent), m_state(state), m_host(host)
{
}

void ToolController::selectTool(int index)
{
    if (index < 0 || index >= int(kTools.size())) return;
    m_state.cues.play_sound_cue(2);
    m_state.undo.setBasePicture(m_state.sample.copy());
    m_tool = index;
    emit toolChanged(index);
}

QPoint ToolController::cell(QPoint position)
{
    const QPoint c = CanvasView::cellAt(position);
    m_state.cellX = c.x();
    m_state.cellY = c.y();
    return c;
}

int *ToolController::strokeFlag(int button)
{
    if (button == 1) return &m_state.leftStroke;
    if (button == 2) return &m_state.rightStroke;
    return nullptr;
}

QRgb ToolController::colorOf(int button) const
{
    return button == 2 ? m_state.rightColor : m_state.leftColor;
}

void ToolController::drawRubberBand(ToolKind kind, QPoint to, int button)
{
    Canvas &canvas = m_state.sample;
    canvas.setBasePicture(m_state.buffer.image());
    canvas.setPenWidth(m_brushSize);
    const QPoint anchor(int(m_state.anchorX), int(m_state.anchorY));
    if (button == 1 || button == 2) {
        if (kind == ToolKind::Line) canvas.drawLine(anchor, to, colorOf(button));
        else canvas.drawBox(anchor, to, colorOf(button));
    }
    m_host.update_view();
}

void ToolController::press(int button, QPoint position)
{
    m_state.sample.setPenWidth(m_brushSize);
    const QPoint at = cell(position);
    const ToolKind kind = kTools[m_tool].kind;
    switch (kind) {
    case ToolKind::Dot:
        if (int *flag = strokeFlag(button)) {
            *flag = 1;
            m_state.sample.drawDot(at, colorOf(button));
            m_host.update_view();
        }
        break;
    case ToolKind::Line:
    case ToolKind::Box: {
        // LINE strokes belong to their button; a BOX drag starts with any button and keeps
        // one flag for all of them. A second button pressed during a drag starts nothing:
        // taking a new copy then would bake the rubber band into the picture.
        int *flag = kind == ToolKind::Box ? &m_state.leftStroke : strokeFlag(button);
        if (!flag || m_state.leftStroke || m_state.rightStroke) break;
        m_state.buffer.setBasePicture(m_state.sample.copy());
        *flag = 1;
        m_state.anchorX = at.x();
        m_state.anchorY = at.y();
        break;
    }
    case ToolKind::Text:
        if (m_host.runTextDialog()) m_host.check_colors();
        break;
    case ToolKind::Fill:
        break;
    }
}

void ToolController::move(int buttons, QPoint position)
{
    const ToolKind kind = kTools[m_tool].kind;
    if (kind == ToolKind::Line) {
        const int *flag = strokeFlag(buttons);   // both buttons held: no flag, no band
        const QPoint at = cell(position);
        if (flag && *flag) drawRubberBand(kind, at, buttons);
    } else if (kind == ToolKind::Box && m_state.leftStroke) {
        // With both buttons held the canvas shows no band, as it was when the drag started.
        drawRubberBand(kind, cell(position), buttons);
    }
}

void ToolController::release(int button, QPoint position)
{
    const ToolKind kind = kTools[m_tool].kind;
    switch (kind) {
    case ToolKind::Dot:
        if (int *flag = strokeFlag(button)) {
            *flag = 0;
            m_host.update_view();
        }
        break;
    case ToolKind::Line:
        if (int *flag = strokeFlag(button); flag && *flag) {
            drawRubberBand(kind, cell(position), button);
            *flag = 0;
        }
        break;
    case ToolKind::Box:
        if (m_state.leftStroke) {
            drawRubberBand(kind, cell(position), button);
            m_state.leftStroke = 0;
        }
        break;
    case ToolKind::Fill: {
        m_state.sample.setPenWidth(1);
        const QPoint at = cell(position);
        if (button == 1 || button == 2) m_fillColor = colorOf(button);
        // Outside the canvas, or on a pixel that already has the colour: nothing changes.
        if (m_state.sample.floodFill(at, m_fillColor)) m_host.update_view();
        break;
    }
    case ToolKind::Text:
        break;
    }
}

} // namespace kpx
