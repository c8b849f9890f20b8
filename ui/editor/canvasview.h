// SPDX-License-Identifier: MIT
// The zoomed view picEdit: the exported canvas (columns 0-77, rows 0-45; with the grid on the
// whole 80 x 48 canvas, its unexported margin marked) at a whole number of screen pixels per
// canvas pixel, so the picture stays crisp at every zoom and scale factor. It opens at 6 x 6
// pixels per canvas pixel, filling its place; "fit" keeps the largest zoom that shows the whole
// canvas as the view grows or shrinks. A canvas larger than the view scrolls (scroll bars, the
// wheel, Shift+wheel sideways); Ctrl+wheel zooms about the pointer.
//
// Every conversion between view positions and canvas pixels goes through cellAt() and
// viewRect(), so the tools and anything drawn over the picture follow the zoom and scrolling.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

class QPainter;
class QTimer;
#include <optional>

class QScrollBar;

namespace kpx {

class CanvasView : public QWidget {
    Q_OBJECT
public:
    static constexpr int CellSize = 6;   // screen pixels per canvas pixel at the start (90 twips)
    static constexpr int Columns = 78, Rows = 46;
    static constexpr int MaxZoom = 48;   // device pixels per canvas pixel

    explicit CanvasView(QWidget *parent = nullptr);

    // The picture shown (a copy of the canvas); a null picture shows the window background.
    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    // Paired cells framed over the picture, each given by its upper pixel (x, y): the cells
    // the 23-line exports downgrade.
    void setMarkedCells(const QList<QPoint> &cells);
    const QList<QPoint> &markedCells() const { return m_marks; }

    // The selected cells, framed by a moving dashed outline; empty for none.
    void setSelection(const QRect &cells);
    const QRect &selection() const { return m_selection; }

    // The canvas pixel under a position in view coordinates (the mouse events' positions, which
    // above a scale factor of 1 fall between view pixels: the device pixel under the pointer
    // decides); positions off the canvas give pixels outside it (negative or beyond the edge).
    QPoint cellAt(QPointF position) const;
    // Where canvas pixels lie in view coordinates (for drawing over them).
    QRectF viewRect(const QRect &cells) const;

    // Device pixels per canvas pixel (screen pixels: the scale factor included).
    int zoom() const { return m_zoom; }
    // True while the zoom follows the view's size (the start, and after fit()).
    bool fitting() const { return m_fit; }
    // The zoom in steps; each leaves fitting. Zooming keeps the canvas pixel under `anchor`
    // (view coordinates; the view's middle when not given) where it is.
    void setZoom(int devicePixels, std::optional<QPointF> anchor = std::nullopt);
    void zoomIn(std::optional<QPointF> anchor = std::nullopt);
    void zoomOut(std::optional<QPointF> anchor = std::nullopt);
    // The largest zoom that shows the whole canvas, kept while the view changes size.
    void fit();
    // The zoom as kept in the settings: screen pixels at a scale factor of 1, 0 for fitting.
    double keptZoom() const;
    void restoreZoom(double kept);

    // The half-block cells (one pixel wide, two high) as thin lines where they fit, and the
    // unexported margin, which then comes into view.
    void setGrid(bool on);
    bool grid() const { return m_grid; }
    // The canvas pixels shown: 78 x 46, or the whole 80 x 48 canvas with the grid.
    QSize extent() const;
    // The zoom from which the grid's lines are drawn.
    static constexpr int GridFrom = 4;

    QScrollBar *horizontalBar() const { return m_hbar; }
    QScrollBar *verticalBar() const { return m_vbar; }

signals:
    // Buttons as the tools count them: 1 left, 2 right, 4 middle; moves report the sum held.
    // The keys held (Shift, Alt) come with each.
    // The positions are the events' own, in view coordinates (cellAt() takes them).
    void pressed(int button, QPointF position, Qt::KeyboardModifiers modifiers);
    void moved(int buttons, QPointF position, Qt::KeyboardModifiers modifiers);
    void released(int button, QPointF position, Qt::KeyboardModifiers modifiers);
    void zoomChanged(int zoom);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void paintSelection(QPainter &p, QPoint origin, int zoom) const;
    qreal ratio() const;
    // The canvas's top-left corner in device pixels, scrolling included.
    QPoint origin() const;
    // Places the scroll bars for the zoom and size and keeps their values in range.
    void layoutBars();
    int fitZoom() const;

    QImage m_picture;
    QList<QPoint> m_marks;
    QRect m_selection;
    QTimer *m_ants;       // moves the selection's dashes along
    int m_antPhase = 0;
    QScrollBar *m_hbar, *m_vbar;
    int m_zoom = CellSize;
    bool m_fit = true;
    bool m_grid = false;
    QSize m_area;      // the part of the view the canvas is shown in, device pixels
    QPoint m_centre;   // the canvas's offset in that area when it is smaller, device pixels
};

// 1 left, 2 right, 4 middle, summed over the buttons given.
int button_code(Qt::MouseButtons buttons);

} // namespace kpx
