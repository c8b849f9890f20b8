// SPDX-License-Identifier: MIT
#include "ui/editor/tools.h"

#include "core/canvas/document.h"
#include "ui/common/cues.h"
#include "ui/editor/canvasview.h"
#include "ui/editor/editorhost.h"
#include "ui/editor/palette.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>

namespace kpx {

namespace {

const QRect kCanvasRect(0, 0, Canvas::Width, Canvas::Height);

// The cells from corner a to corner b, both included, in whatever order they are given.
QRect cells_between(QPoint a, QPoint b)
{
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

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
    static void release(ToolWork &w, int button, QPointF)
    {
        if (bool *flag = w.strokeFlag(button)) {
            *flag = false;
            w.finishStroke();
        }
    }
};

// DRAW: a dot at the press, then lines of the brush size from each position of the pointer to
// the next while the button is held; the whole stroke is one step.
struct Freehand {
    static void press(ToolWork &w, int button, QPoint at)
    {
        Dot::press(w, button, at);
        if (w.strokeFlag(button)) w.trail[size_t(button - 1)] = at;
    }
    // Draws on to `to` when a stroke with that button is in progress.
    static void extend(ToolWork &w, int button, QPoint to)
    {
        const bool *flag = w.strokeFlag(button);   // both buttons held: no flag, nothing drawn
        if (!flag || !*flag) return;
        QPoint &from = w.trail[size_t(button - 1)];
        if (from == to) return;
        w.document.draw([&](Canvas &c) { c.drawLine(from, to, w.colors.of(button)); });
        from = to;
    }
    static void move(ToolWork &w, int buttons, QPointF position) { extend(w, buttons, w.cellAt(position)); }
    static void release(ToolWork &w, int button, QPointF position)
    {
        extend(w, button, w.cellAt(position));
        Dot::release(w, button, position);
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
    static void move(ToolWork &w, int buttons, QPointF position)
    {
        const bool *flag = w.strokeFlag(buttons);   // both buttons held: no flag, no band
        const QPoint at = w.cellAt(position);
        if (flag && *flag) w.drawRubberBand(&Canvas::drawLine, at, buttons);
    }
    static void release(ToolWork &w, int button, QPointF position)
    {
        if (bool *flag = w.strokeFlag(button); flag && *flag) {
            w.drawRubberBand(&Canvas::drawLine, w.cellAt(position), button);
            *flag = false;
            w.finishStroke();
        }
    }
};

// BOX: as LINE, with one flag whichever button began the drag. With Shift held the box is
// filled (the key counts as it is at each move and at the release).
struct Box {
    static auto shape(const ToolWork &w) { return w.modifiers & Qt::ShiftModifier ? &Canvas::drawFilledBox : &Canvas::drawBox; }
    static void press(ToolWork &w, int, QPoint at) { start_drag(w, &w.leftStroke, at); }
    static void move(ToolWork &w, int buttons, QPointF position)
    {
        // With both buttons held the canvas shows no band, as it was when the drag started.
        if (w.leftStroke) w.drawRubberBand(shape(w), w.cellAt(position), buttons);
    }
    static void release(ToolWork &w, int button, QPointF position)
    {
        if (w.leftStroke) {
            w.drawRubberBand(shape(w), w.cellAt(position), button);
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
    static void release(ToolWork &w, int button, QPointF position)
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

// SELECT, with the left button: a drag outside the selection marks a new rectangle (a click
// lets the selection go), a drag inside it moves the piece there.
struct Select {
    static void press(ToolWork &w, int button, QPoint at)
    {
        if (button != 1) return;
        if (w.selection.area.contains(at)) {
            if (!w.selection.floating()) w.lift();
            w.selectDrag = ToolWork::SelectDrag::Moving;
            w.anchor = at - w.selection.area.topLeft();   // where the piece was taken hold of
            return;
        }
        w.drop();
        w.selectDrag = ToolWork::SelectDrag::Marking;
        w.anchor = at;
        w.setArea(QRect(at, at) & kCanvasRect);
    }
    static void follow(ToolWork &w, QPoint at)
    {
        if (w.selectDrag == ToolWork::SelectDrag::Marking) {
            w.setArea(cells_between(w.anchor, at) & kCanvasRect);
        } else if (w.selectDrag == ToolWork::SelectDrag::Moving && w.selection.floating()) {
            const QPoint to = at - w.anchor;
            if (to == w.selection.area.topLeft()) return;
            w.selection.area.moveTopLeft(to);
            w.showPiece();
            if (w.selectionChanged) w.selectionChanged();
        }
    }
    static void move(ToolWork &w, int buttons, QPointF position)
    {
        if (buttons & 1) follow(w, w.cellAt(position));
    }
    static void release(ToolWork &w, int button, QPointF position)
    {
        if (button != 1) return;
        const QPoint at = w.cellAt(position);
        follow(w, at);
        if (w.selectDrag == ToolWork::SelectDrag::Marking && at == w.anchor) w.setArea(QRect());
        w.selectDrag = ToolWork::SelectDrag::None;
    }
};

// PICK: the colour under the pointer into the button's colour.
struct Pick {
    static void press(ToolWork &w, int button, QPoint at) { w.pick(button, at); }
};

// Buttons in three rows of three, 3 pixels apart across and 4 down.
constexpr QPoint place(int column, int row) { return {6 + 36 * column, 64 + 22 * row}; }

constexpr std::array kToolTable = {
    ToolSpec{"pixel", place(0, 0), 'P', "Pixel: a dot of the brush size per click", &Dot::press, nullptr, &Dot::release},
    ToolSpec{"line", place(1, 0), 'L', "Line: drag from one end to the other", &Line::press, &Line::move, &Line::release},
    ToolSpec{"box", place(2, 0), 'B', "Box: drag from corner to corner; with Shift, filled", &Box::press, &Box::move, &Box::release},
    ToolSpec{"text", place(0, 1), 'T', "Text: click where the text starts", &Text::press, nullptr, nullptr},
    ToolSpec{"fill", place(1, 1), 'F', "Fill: click an area of one colour", nullptr, nullptr, &Fill::release},
    ToolSpec{"draw", place(2, 1), 'D', "Draw: paint freehand while the button is held", &Freehand::press, &Freehand::move, &Freehand::release},
    ToolSpec{"select", place(0, 2), 'S', "Select: drag a rectangle; drag inside it to move the piece", &Select::press, &Select::move, &Select::release},
    ToolSpec{"pick", place(1, 2), 'I', "Pick: click the picture to paint with that colour; Alt+click picks with any tool", &Pick::press, nullptr, nullptr},
};

constexpr std::array kToolKeys = {
    ToolKey{"Return", &ToolController::dropPiece},
    ToolKey{"Enter", &ToolController::dropPiece},
    ToolKey{"Escape", &ToolController::putPieceBack},
};

} // namespace

std::span<const ToolSpec> tool_table()
{
    return kToolTable;
}

int tool_index(const char *word)
{
    for (size_t i = 0; i < kToolTable.size(); ++i)
        if (std::strcmp(kToolTable[i].word, word) == 0) return int(i);
    return -1;
}

QString tool_tip(const ToolSpec &tool)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(tool.tip), QChar::fromLatin1(tool.key));
}

std::span<const ToolKey> tool_keys()
{
    return kToolKeys;
}

QPoint ToolWork::viewCell(QPointF position) const
{
    return host.view().cellAt(position);
}

QPoint ToolWork::cellAt(QPointF position)
{
    cell = viewCell(position);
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

void ToolWork::pick(int button, QPoint at)
{
    if ((button == 1 || button == 2) && Canvas::contains(at.x(), at.y()) && picked)
        picked(button, document.canvas().rgbAt(at.x(), at.y()));
}

void ToolWork::setArea(const QRect &area)
{
    if (area == selection.area) return;
    selection.area = area;
    if (selectionChanged) selectionChanged();
}

void ToolWork::showPiece()
{
    document.draw([&](Canvas &c) {
        c.drawPicture({0, 0}, selection.under);
        c.drawPicture(selection.area.topLeft(), selection.piece);
    });
}

void ToolWork::lift()
{
    if (selection.floating() || selection.area.isEmpty()) return;
    document.beginStep();
    const Canvas &canvas = document.canvas();
    selection.piece = canvas.image().copy(selection.area);
    selection.before = selection.under = canvas.copy();
    // The place the piece leaves takes the right colour, as Delete gives it.
    QPainter(&selection.under).fillRect(selection.area, QColor(colors.right));
    selection.from = selection.area;
    selection.pasted = false;
    showPiece();
}

void ToolWork::drop()
{
    if (!selection.floating()) return;
    const bool pasted = selection.pasted;
    selection.piece = selection.under = selection.before = QImage();
    setArea(selection.area & kCanvasRect);
    // A picture from outside is checked for colours as every received picture is.
    if (pasted) document.endReceivedStep();
    else document.endStep();
}

void ToolWork::putBack()
{
    if (!selection.floating()) return;
    // The picture as it was before the piece floated: a lifted piece back in its place (not
    // flipped), a pasted one gone.
    document.draw([&](Canvas &c) { c.drawPicture({0, 0}, selection.before); });
    selection.piece = selection.under = selection.before = QImage();
    selection.area = QRect();   // told below, once
    setArea(selection.from);
    if (selection.area.isEmpty() && selectionChanged) selectionChanged();
    document.endStep();   // the picture is as it was: no step is recorded
}

void ToolWork::forgetPiece()
{
    selection.piece = selection.under = selection.before = QImage();
    selectDrag = SelectDrag::None;
    setArea(QRect());
}

ToolController::ToolController(Document &document, Cues &cues, const ButtonColors &colors, EditorHost &host,
                               QObject *parent)
    : QObject(parent), m_cues(cues), m_work(document, host, colors)
{
    m_work.picked = [this](int button, QRgb color) { emit colorPicked(button, color); };
    m_work.selectionChanged = [this] { emit selectionChanged(m_work.selection.area); };
    // A floating piece lives in the document's open step; when something else closes that step
    // (an undo, a picture opened, New) the piece is part of that change and floats no more.
    connect(&document, &Document::changed, this, &ToolController::documentMoved);
    connect(&document, &Document::historyChanged, this, &ToolController::documentMoved);
    connect(&document, &Document::received, this, &ToolController::documentMoved);
}

void ToolController::documentMoved()
{
    if (m_work.selection.floating() && !m_work.document.stepOpen()) m_work.forgetPiece();
}

void ToolController::selectTool(int index)
{
    if (index < 0 || index >= int(tool_table().size())) return;
    m_cues.play(Cue::Switch);
    setTool(index);
}

void ToolController::setTool(int index)
{
    if (index != m_tool) {
        m_work.drop();
        m_work.selectDrag = ToolWork::SelectDrag::None;
        m_work.setArea(QRect());
    }
    m_tool = index;
    emit toolChanged(index);
}

void ToolController::press(int button, QPointF position, Qt::KeyboardModifiers modifiers)
{
    m_work.modifiers = modifiers;
    m_work.document.canvas().setPenWidth(m_work.brushSize);
    const QPoint at = m_work.cellAt(position);
    if (modifiers & Qt::AltModifier) {
        m_picking |= button;
        m_work.pick(button, at);
        return;
    }
    if (const auto handler = tool_table()[m_tool].press) handler(m_work, button, at);
}

void ToolController::move(int buttons, QPointF position, Qt::KeyboardModifiers modifiers)
{
    m_work.modifiers = modifiers;
    if (buttons & m_picking) return;
    if (const auto handler = tool_table()[m_tool].move) handler(m_work, buttons, position);
}

void ToolController::release(int button, QPointF position, Qt::KeyboardModifiers modifiers)
{
    m_work.modifiers = modifiers;
    if (m_picking & button) {
        m_picking &= ~button;
        return;
    }
    if (const auto handler = tool_table()[m_tool].release) handler(m_work, button, position);
}

QImage ToolController::selectedPicture() const
{
    const Selection &s = m_work.selection;
    if (s.floating()) return s.piece.copy(QRect(QPoint(0, 0), s.piece.size()) & kCanvasRect.translated(-s.area.topLeft()));
    if (s.area.isEmpty()) return {};
    return m_work.document.canvas().image().copy(s.area);
}

void ToolController::pastePiece(const QImage &picture)
{
    if (picture.isNull()) return;
    m_work.drop();
    const int select = tool_index("select");
    if (m_tool != select) setTool(select);
    Selection &s = m_work.selection;
    m_work.document.beginStep();
    s.piece = picture.copy(0, 0, std::min(picture.width(), int(Canvas::Width)), std::min(picture.height(), int(Canvas::Height)));
    s.before = s.under = m_work.document.canvas().copy();
    s.from = QRect();
    s.pasted = true;
    const QPoint corner = m_work.viewCell({0, 0});   // the top-left cell the view shows
    s.area = QRect(QPoint(std::max(corner.x(), 0), std::max(corner.y(), 0)), s.piece.size());
    m_work.showPiece();
    if (m_work.selectionChanged) m_work.selectionChanged();
}

void ToolController::deleteSelection()
{
    Selection &s = m_work.selection;
    if (s.floating()) {
        m_work.document.draw([&](Canvas &c) { c.drawPicture({0, 0}, s.under); });
        s.piece = s.under = s.before = QImage();
        m_work.setArea(QRect());
        m_work.document.endStep();
    } else if (!s.area.isEmpty()) {
        m_work.document.edit([&](Canvas &c) { c.fillRect(s.area, m_work.colors.right); });
    }
}

void ToolController::flipSelection(bool horizontal, bool vertical)
{
    Selection &s = m_work.selection;
    if (s.floating()) {
        s.piece = s.piece.mirrored(horizontal, vertical);
        m_work.showPiece();
    } else if (!s.area.isEmpty()) {
        m_work.document.edit([&](Canvas &c) { c.drawPicture(s.area.topLeft(), c.image().copy(s.area).mirrored(horizontal, vertical)); });
    }
}

} // namespace kpx
