// SPDX-License-Identifier: MIT
// The drawing tools and what the mouse does with each on the zoomed view. Each tool is one row
// of a table (tools.cpp): the word on its button, where the button sits, and its press, move
// and release behaviour. A new tool is a row and the functions it names.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRgb>
#include <QSize>
#include <span>

namespace kpx {

class Canvas;
class Cues;
class Document;
class EditorHost;
struct ButtonColors;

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

    // The cell under a view position, which becomes the last cell.
    QPoint cellAt(QPoint position);
    // The flag of a stroke with that button (1 left, 2 right), or nullptr for any other.
    bool *strokeFlag(int button);
    // LINE and BOX: puts the canvas back as it was at the press and draws the shape from the
    // anchor to `to` in the button's colour (no shape for any other button value).
    void drawRubberBand(void (Canvas::*shape)(QPoint, QPoint, QRgb), QPoint to, int button);
    // Ends the document's step once no stroke is left in progress.
    void finishStroke();
};

// One tool. Buttons are 1 left, 2 right, 4 middle; a move gives the sum of those held. The
// press gets the cell already under the pointer; move and release get the view position.
// An empty entry ignores that event.
struct ToolSpec {
    const char *word;   // the word on its button, also the name of its pictures
    QPoint button;      // its button's top-left corner on the main window
    void (*press)(ToolWork &work, int button, QPoint cell);
    void (*move)(ToolWork &work, int buttons, QPoint position);
    void (*release)(ToolWork &work, int button, QPoint position);
};

// The tools by index, PIXEL (selected at the start) first.
std::span<const ToolSpec> tool_table();

// The size of every tool button.
inline constexpr QSize kToolButtonSize{33, 18};

// The tools at work on the document.
class ToolController : public QObject {
    Q_OBJECT
public:
    ToolController(Document &document, Cues &cues, const ButtonColors &colors, EditorHost &host,
                   QObject *parent = nullptr);

    int tool() const { return m_tool; }
    // A click on tool button i: the cue and the new tool.
    void selectTool(int index);
    void setBrushSize(int size) { m_work.brushSize = size; }
    int brushSize() const { return m_work.brushSize; }
    // True while a stroke with that button (1 left, 2 right) is in progress (LeftStroke,
    // RightStroke); a BOX drag counts as a left stroke whichever button began it.
    bool stroking(int button) const { return button == 2 ? m_work.rightStroke : button == 1 && m_work.leftStroke; }
    // The cell of the last mouse event the tools handled (CellX, CellY).
    QPoint lastCell() const { return m_work.cell; }

    // Mouse events on the view; buttons 1 left, 2 right, 4 middle (a move gives the sum held).
    void press(int button, QPoint position);
    void move(int buttons, QPoint position);
    void release(int button, QPoint position);

signals:
    void toolChanged(int index);

private:
    Cues &m_cues;
    ToolWork m_work;
    int m_tool = 0;
};

} // namespace kpx
