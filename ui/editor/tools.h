// SPDX-License-Identifier: MIT
// The drawing tools and what the mouse does with each on the zoomed view. Each tool is one row
// of a table (tools.cpp): the word on its button, where the button sits, its key, and its press,
// move and release behaviour. A new tool is a row and the functions it names.
//
// The SELECT tool marks a rectangle of cells. Dragging inside it lifts the piece of picture
// there (its place takes the right colour) and moves it; the piece floats, shown on the canvas
// where it lies, until it is dropped (a click outside it, Enter, another tool, Paste) or put back
// (Escape). Paste makes a floating piece too. A floating piece is one open step of the document:
// from the lift or paste to the drop it becomes one step of the history.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <array>
#include <functional>
#include <span>

namespace kpx {

class Canvas;
class Cues;
class Document;
class EditorHost;
struct ButtonColors;

// The marked rectangle and the piece of picture floating over the canvas.
struct Selection {
    QRect area;          // the marked cells (a floating piece: where it lies now); empty for none
    QImage piece;        // the floating piece; null while nothing floats
    QImage under;        // the drawn image beneath the floating piece
    QImage before;       // the drawn image before the piece floated: Escape brings it back
    QRect from;          // the cells the piece was lifted from; empty for a pasted piece
    bool pasted = false; // the piece came from outside (the clipboard, a drop)
    bool floating() const { return !piece.isNull(); }
};

// What the tools work on and the state of a stroke in progress. A stroke is one step of the
// document's history, from the press that starts it to the release that ends it.
struct ToolWork {
    ToolWork(Document &d, EditorHost &h, const ButtonColors &c) : document(d), host(h), colors(c) {}

    Document &document;
    EditorHost &host;
    const ButtonColors &colors;
    int brushSize = 1;
    QRgb fillColor = qRgb(0, 0, 0);
    bool leftStroke = false, rightStroke = false;   // LeftStroke, RightStroke
    QPoint anchor;     // AnchorX, AnchorY: where the LINE or BOX drag started
    QImage buffer;     // picBuffer: the canvas as it was when the drag started
    QPoint cell;       // CellX, CellY: the cell of the last mouse event a tool handled
    std::array<QPoint, 2> trail{};              // DRAW: the last cell of the left and right stroke
    Qt::KeyboardModifiers modifiers;            // the keys held at the mouse event being handled
    Selection selection;
    enum class SelectDrag { None, Marking, Moving } selectDrag = SelectDrag::None;
    // Told of a picked colour (button 1 left, 2 right) and of every change of the selection.
    std::function<void(int button, QRgb color)> picked;
    std::function<void()> selectionChanged;

    // The cell under a view position, which becomes the last cell.
    QPoint cellAt(QPointF position);
    // The cell under a view position (the one mapping the tools use).
    QPoint viewCell(QPointF position) const;
    // The flag of a stroke with that button (1 left, 2 right), or nullptr for any other.
    bool *strokeFlag(int button);
    // LINE and BOX: puts the canvas back as it was at the press and draws the shape from the
    // anchor to `to` in the button's colour (no shape for any other button value).
    void drawRubberBand(void (Canvas::*shape)(QPoint, QPoint, QRgb), QPoint to, int button);
    // Ends the document's step once no stroke is left in progress.
    void finishStroke();
    // The colour under the cell into the button's colour (1 left, 2 right); nothing outside
    // the canvas or for another button.
    void pick(int button, QPoint at);

    // The selection: a new area (told on), the floating piece shown where it lies, a lift of
    // the marked piece, its drop and its return.
    void setArea(const QRect &area);
    void showPiece();
    void lift();
    void drop();
    void putBack();
    // The floating piece is forgotten without a change of the canvas (its step was closed by
    // something else: an undo, a picture opened); the selection goes with it.
    void forgetPiece();
};

// One tool. Buttons are 1 left, 2 right, 4 middle; a move gives the sum of those held. The
// press gets the cell already under the pointer; move and release get the view position.
// An empty entry ignores that event.
struct ToolSpec {
    const char *word;   // the word on its button, also the name of its pictures
    QPoint button;      // its button's top-left corner on the main window
    char key;           // the key that selects it
    const char *tip;    // what its button's tooltip says it does
    void (*press)(ToolWork &work, int button, QPoint cell);
    void (*move)(ToolWork &work, int buttons, QPointF position);
    void (*release)(ToolWork &work, int button, QPointF position);
};

// The tools by index, PIXEL (selected at the start) first.
std::span<const ToolSpec> tool_table();
// The index of the tool with that word, -1 for none.
int tool_index(const char *word);
// The tooltip of a tool's button: what it does and its key.
QString tool_tip(const ToolSpec &tool);

// The size of every tool button.
inline constexpr QSize kToolButtonSize{33, 18};

class ToolController;

// Keys of the zoomed view besides the tools' letters: Enter drops a floating piece, Escape puts
// it back.
struct ToolKey {
    const char *key;   // QKeySequence text
    void (ToolController::*run)();
};
std::span<const ToolKey> tool_keys();

// The tools at work on the document.
class ToolController : public QObject {
    Q_OBJECT
public:
    ToolController(Document &document, Cues &cues, const ButtonColors &colors, EditorHost &host,
                   QObject *parent = nullptr);

    int tool() const { return m_tool; }
    // A click on tool button i (or its key): the cue and the new tool. A floating piece is
    // dropped and the selection let go.
    void selectTool(int index);
    void setBrushSize(int size) { m_work.brushSize = size; }
    int brushSize() const { return m_work.brushSize; }
    // True while a stroke with that button (1 left, 2 right) is in progress (LeftStroke,
    // RightStroke); a BOX drag counts as a left stroke whichever button began it.
    bool stroking(int button) const { return button == 2 ? m_work.rightStroke : button == 1 && m_work.leftStroke; }
    // The cell of the last mouse event the tools handled (CellX, CellY).
    QPoint lastCell() const { return m_work.cell; }

    // Mouse events on the view; buttons 1 left, 2 right, 4 middle (a move gives the sum held).
    // A press with Alt held picks the colour under the pointer whatever the tool.
    // Positions are the view's (CanvasView::cellAt).
    void press(int button, QPointF position, Qt::KeyboardModifiers modifiers = {});
    void move(int buttons, QPointF position, Qt::KeyboardModifiers modifiers = {});
    void release(int button, QPointF position, Qt::KeyboardModifiers modifiers = {});

    // The selection and its commands.
    const Selection &selection() const { return m_work.selection; }
    bool hasSelection() const { return !m_work.selection.area.isEmpty(); }
    // The marked cells (the floating piece as it lies), cut at the canvas; null without a
    // selection.
    QImage selectedPicture() const;
    // A picture as a floating piece at the top-left cell of the view, the SELECT tool chosen;
    // the piece as large as the canvas at most.
    void pastePiece(const QImage &picture);
    // The marked cells (or the floating piece) removed: the place takes the right colour.
    void deleteSelection();
    // The marked cells (or the floating piece) mirrored left to right or top to bottom.
    void flipSelection(bool horizontal, bool vertical);
    void dropPiece() { m_work.drop(); }
    void putPieceBack() { m_work.putBack(); }

signals:
    void toolChanged(int index);
    // A colour taken from the canvas for a button (1 left, 2 right).
    void colorPicked(int button, QRgb color);
    // The marked cells changed (empty: no selection).
    void selectionChanged(const QRect &area);

private:
    void setTool(int index);
    void documentMoved();

    Cues &m_cues;
    ToolWork m_work;
    int m_tool = 0;
    int m_picking = 0;   // the buttons pressed with Alt, whose moves and release only picked
};

} // namespace kpx
