// SPDX-License-Identifier: MIT
// The zoomed view picEdit: canvas columns 0-77 and rows 0-45 at 6 x 6 pixels each, so the cell
// under the pointer is exactly the pixel drawn there. It shows the picture it was last given.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

class QPainter;
class QTimer;

namespace kpx {

class CanvasView : public QWidget {
    Q_OBJECT
public:
    static constexpr int CellSize = 6;   // 90 twips
    static constexpr int Columns = 78, Rows = 46;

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

    // The canvas cell under a position in view pixels; negative and beyond-the-edge positions
    // give cells outside the canvas.
    static QPoint cellAt(QPoint position);
    // The view pixels a rectangle of canvas cells covers (the way back from cellAt).
    static QRect viewRect(const QRect &cells);

signals:
    // Buttons as the tools count them: 1 left, 2 right, 4 middle; moves report the sum held.
    // The keys held (Shift, Alt) come with each.
    void pressed(int button, QPoint position, Qt::KeyboardModifiers modifiers);
    void moved(int buttons, QPoint position, Qt::KeyboardModifiers modifiers);
    void released(int button, QPoint position, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void paintSelection(QPainter &p) const;

    QImage m_picture;
    QList<QPoint> m_marks;
    QRect m_selection;
    QTimer *m_ants;       // moves the selection's dashes along
    int m_antPhase = 0;
};

// 1 left, 2 right, 4 middle, summed over the buttons given.
int button_code(Qt::MouseButtons buttons);

} // namespace kpx
