// The five drawing tools and what the mouse does with each on the zoomed view.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRgb>
#include <array>

namespace kpx {

class Cues;
class Document;
class EditorHost;
struct ButtonColors;

enum class ToolKind { Dot, Line, Box, Text, Fill };

struct ToolSpec {
    ToolKind kind;
    const char *word;   // the word on its button, also the name of its pictures
};

// By index: 0 PIXEL, 1 LINE, 2 BOX, 3 TEXT, 4 FILL.
inline constexpr std::array<ToolSpec, 5> kTools = {{
    {ToolKind::Dot, "pixel"},
    {ToolKind::Line, "line"},
    {ToolKind::Box, "box"},
    {ToolKind::Text, "text"},
    {ToolKind::Fill, "fill"},
}};

// The tools at work: a stroke is one step of the document's history, from the press that
// starts it to the release that ends it.
class ToolController : public QObject {
    Q_OBJECT
public:
    ToolController(Document &document, Cues &cues, const ButtonColors &colors, EditorHost &host,
                   QObject *parent = nullptr);

    int tool() const { return m_tool; }
    // A click on tool button i: the cue and the new tool.
    void selectTool(int index);
    void setBrushSize(int size) { m_brushSize = size; }
    int brushSize() const { return m_brushSize; }
    // True while a stroke with that button (1 left, 2 right) is in progress (LeftStroke,
    // RightStroke); a BOX drag counts as a left stroke whichever button began it.
    bool stroking(int button) const { return button == 2 ? m_rightStroke : button == 1 && m_leftStroke; }
    // The cell of the last mouse event the tools handled (CellX, CellY).
    QPoint lastCell() const { return m_cell; }

    // Mouse events on the view; buttons 1 left, 2 right, 4 middle (a move gives the sum held).
    void press(int button, QPoint position);
    void move(int buttons, QPoint position);
    void release(int button, QPoint position);

signals:
    void toolChanged(int index);

private:
    QPoint cell(QPoint position);
    bool *strokeFlag(int button);   // the flag of a LINE stroke with that button, or nullptr
    // LINE and BOX: put the canvas back as it was at the press and draw the shape to `to`.
    void drawRubberBand(ToolKind kind, QPoint to, int button);
    // Ends the document's step once no stroke is left in progress.
    void finishStroke();

    Document &m_document;
    Cues &m_cues;
    const ButtonColors &m_colors;
    EditorHost &m_host;
    int m_tool = 0;
    int m_brushSize = 1;
    QRgb m_fillColor = qRgb(0, 0, 0);
    bool m_leftStroke = false, m_rightStroke = false;
    QPoint m_anchor;     // AnchorX, AnchorY: where the LINE or BOX drag started
    QImage m_buffer;     // picBuffer: the canvas as it was when the drag started
    QPoint m_cell;
};

} // namespace kpx
