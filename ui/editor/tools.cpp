#include "ui/editor/tools.h"

#include "core/canvas/document.h"
#include "ui/common/cues.h"
#include "ui/editor/canvasview.h"
#include "ui/editor/editorhost.h"
#include "ui/editor/palette.h"

namespace kpx {

ToolController::ToolController(Document &document, Cues &cues, const ButtonColors &colors, EditorHost &host,
                               QObject *parent)
    : QObject(parent), m_document(document), m_cues(cues), m_colors(colors), m_host(host)
{
}

void ToolController::selectTool(int index)
{
    if (index < 0 || index >= int(kTools.size())) return;
    m_cues.play(Cue::Switch);
    m_tool = index;
    emit toolChanged(index);
}

QPoint ToolController::cell(QPoint position)
{
    m_cell = CanvasView::cellAt(position);
    return m_cell;
}

bool *ToolController::strokeFlag(int button)
{
    if (button == 1) return &m_leftStroke;
    if (button == 2) return &m_rightStroke;
    return nullptr;
}

void ToolController::finishStroke()
{
    if (!m_leftStroke && !m_rightStroke) m_document.endStep();
}

void ToolController::drawRubberBand(ToolKind kind, QPoint to, int button)
{
    Canvas &canvas = m_document.canvas();
    canvas.setBasePicture(m_buffer);
    canvas.setPenWidth(m_brushSize);
    if (button == 1 || button == 2) {
        if (kind == ToolKind::Line) canvas.drawLine(m_anchor, to, m_colors.of(button));
        else canvas.drawBox(m_anchor, to, m_colors.of(button));
    }
    m_host.update_view();
}

void ToolController::press(int button, QPoint position)
{
    Canvas &canvas = m_document.canvas();
    canvas.setPenWidth(m_brushSize);
    const QPoint at = cell(position);
    const ToolKind kind = kTools[m_tool].kind;
    switch (kind) {
    case ToolKind::Dot:
        if (bool *flag = strokeFlag(button)) {
            m_document.beginStep();
            *flag = true;
            canvas.drawDot(at, m_colors.of(button));
            m_host.update_view();
        }
        break;
    case ToolKind::Line:
    case ToolKind::Box: {
        // LINE strokes belong to their button; a BOX drag starts with any button and keeps
        // one flag for all of them. A second button pressed during a drag starts nothing:
        // taking a new copy then would bake the rubber band into the picture.
        bool *flag = kind == ToolKind::Box ? &m_leftStroke : strokeFlag(button);
        if (!flag || m_leftStroke || m_rightStroke) break;
        m_document.beginStep();
        m_buffer = canvas.copy();
        *flag = true;
        m_anchor = at;
        break;
    }
    case ToolKind::Text:
        if (const std::optional<QImage> picture = m_host.runTextDialog(at)) {
            m_document.edit([&](Canvas &c) { c.setBasePicture(*picture); });
            m_host.update_view();
            m_host.check_colors();
        }
        break;
    case ToolKind::Fill:
        break;
    }
}

void ToolController::move(int buttons, QPoint position)
{
    const ToolKind kind = kTools[m_tool].kind;
    if (kind == ToolKind::Line) {
        const bool *flag = strokeFlag(buttons);   // both buttons held: no flag, no band
        const QPoint at = cell(position);
        if (flag && *flag) drawRubberBand(kind, at, buttons);
    } else if (kind == ToolKind::Box && m_leftStroke) {
        // With both buttons held the canvas shows no band, as it was when the drag started.
        drawRubberBand(kind, cell(position), buttons);
    }
}

void ToolController::release(int button, QPoint position)
{
    const ToolKind kind = kTools[m_tool].kind;
    switch (kind) {
    case ToolKind::Dot:
        if (bool *flag = strokeFlag(button)) {
            *flag = false;
            finishStroke();
            m_host.update_view();
        }
        break;
    case ToolKind::Line:
        if (bool *flag = strokeFlag(button); flag && *flag) {
            drawRubberBand(kind, cell(position), button);
            *flag = false;
            finishStroke();
        }
        break;
    case ToolKind::Box:
        if (m_leftStroke) {
            drawRubberBand(kind, cell(position), button);
            m_leftStroke = false;
            finishStroke();
        }
        break;
    case ToolKind::Fill: {
        const QPoint at = cell(position);
        if (button == 1 || button == 2) m_fillColor = m_colors.of(button);
        // Outside the canvas, or on a pixel that already has the colour: nothing changes.
        bool filled = false;
        m_document.edit([&](Canvas &c) {
            c.setPenWidth(1);
            filled = c.floodFill(at, m_fillColor);
        });
        if (filled) m_host.update_view();
        break;
    }
    case ToolKind::Text:
        break;
    }
}

} // namespace kpx
