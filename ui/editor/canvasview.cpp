// SPDX-License-Identifier: MIT
#include "ui/editor/canvasview.h"

#include "ui/common/shownpalette.h"

#include <QMouseEvent>
#include <QPainter>

namespace kpx {

namespace {
int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
} // namespace

int button_code(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0)
           | (buttons & Qt::MiddleButton ? 4 : 0);
}

CanvasView::CanvasView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picEdit"));
    setFixedSize(Columns * CellSize, Rows * CellSize);
    setCursor(Qt::UpArrowCursor);
    setMouseTracking(true);   // the readout follows the pointer with or without a button held
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    ShownPalette::follow(this, qOverload<>(&QWidget::update));
}

void CanvasView::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void CanvasView::setMarkedCells(const QList<QPoint> &cells)
{
    if (cells == m_marks) return;
    m_marks = cells;
    update();
}

QPoint CanvasView::cellAt(QPoint position)
{
    return {floorDiv(position.x(), CellSize), floorDiv(position.y(), CellSize)};
}

void CanvasView::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull()) return;
    QPainter p(this);
    p.drawImage(QRect(0, 0, Columns * CellSize, Rows * CellSize), shown(m_picture), QRect(0, 0, Columns, Rows));
    if (m_marks.isEmpty()) return;
    // A dotted black and white frame round both pixels of the cell shows on every colour.
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::black);
    for (const QPoint &cell : m_marks)
        p.drawRect(cell.x() * CellSize, cell.y() * CellSize, CellSize - 1, 2 * CellSize - 1);
}

void CanvasView::mousePressEvent(QMouseEvent *e)
{
    if (const int b = button_code(e->button())) emit pressed(b, e->position().toPoint());
}

void CanvasView::mouseMoveEvent(QMouseEvent *e)
{
    emit moved(button_code(e->buttons()), e->position().toPoint());
}

void CanvasView::mouseReleaseEvent(QMouseEvent *e)
{
    if (const int b = button_code(e->button())) emit released(b, e->position().toPoint());
}

} // namespace kpx
