// The five drawing tools and what the mouse does with each on the zoomed view.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRgb>
#include <array>

namespace kpx {

struct AppState;
class EditorHost;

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

class ToolController : public QObject {
    Q_OBJECT
public:
    ToolController(AppState &state, EditorHost &host, QObject *parent = nullptr);

    int tool() const { return m_tool; }
    // A click on tool button i: the cue, the undo snapshot, the new tool.
    void selectTool(int index);
    void setBrushSize(int size) { m_brushSize = size; }
    int brushSize() const { return m_brushSize; }

    // Mouse events on the view; buttons 1 left, 2 right, 4 middle (a move gives the sum held).
    void press(int button, QPoint position);
    void move(int buttons, QPoint position);
    void release(int button, QPoint position);

signals:
    void toolChanged(int index);

private:
    QPoint cell(QPoint position);
    int *strokeFlag(int button);   // the flag of a LINE stroke with that button, or nullptr
    QRgb colorOf(int button) const;
    // LINE and BOX: put the canvas back as it was at the press and draw the shape to `to`.
    void drawRubberBand(ToolKind kind, QPoint to, int button);

    AppState &m_state;
    EditorHost &m_host;
    int m_tool = 0;
    int m_brushSize = 1;
    QRgb m_fillColor = qRgb(0, 0, 0);
};

} // namespace kpx
