// SPDX-License-Identifier: MIT
#include "ui/editor/canvasview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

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
    m_ants = new QTimer(this);
    m_ants->setInterval(120);
    connect(m_ants, &QTimer::timeout, this, [this] {
        m_antPhase = (m_antPhase + 1) % 8;
        update(viewRect(m_selection).adjusted(-1, -1, 1, 1));
    });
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

void CanvasView::setSelection(const QRect &cells)
{
    if (cells == m_selection) return;
    update(viewRect(m_selection).adjusted(-1, -1, 1, 1));
    m_selection = cells;
    update(viewRect(m_selection).adjusted(-1, -1, 1, 1));
    if (m_selection.isEmpty()) m_ants->stop();
    else if (!m_ants->isActive()) m_ants->start();
}

QPoint CanvasView::cellAt(QPoint position)
{
    return {floorDiv(position.x(), CellSize), floorDiv(position.y(), CellSize)};
}

QRect CanvasView::viewRect(const QRect &cells)
{
    if (cells.isEmpty()) return {};
    return {cells.x() * CellSize, cells.y() * CellSize, cells.width() * CellSize, cells.height() * CellSize};
}

void CanvasView::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull()) return;
    QPainter p(this);
    p.drawImage(viewRect(QRect(0, 0, Columns, Rows)), m_picture, QRect(0, 0, Columns, Rows));
    if (!m_marks.isEmpty()) {
        // A dotted black and white frame round both pixels of the cell shows on every colour.
        p.save();
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Qt::black);
        for (const QPoint &cell : m_marks) p.drawRect(viewRect(QRect(cell, QSize(1, 2))).adjusted(0, 0, -1, -1));
        p.restore();
    }
    paintSelection(p);
}

// The selection's outline runs along the edges of its outer cells: black dashes over white,
// moving along it, so it shows on every colour and stands apart from the picture.
void CanvasView::paintSelection(QPainter &p) const
{
    if (m_selection.isEmpty()) return;
    const QRect frame = viewRect(m_selection).adjusted(0, 0, -1, -1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(frame);
    QPen dashes(Qt::black, 1, Qt::CustomDashLine);
    dashes.setDashPattern({4, 4});
    dashes.setDashOffset(m_antPhase);
    p.setPen(dashes);
    p.drawRect(frame);
}

void CanvasView::mousePressEvent(QMouseEvent *e)
{
    if (const int b = button_code(e->button())) emit pressed(b, e->position().toPoint(), e->modifiers());
}

void CanvasView::mouseMoveEvent(QMouseEvent *e)
{
    emit moved(button_code(e->buttons()), e->position().toPoint(), e->modifiers());
}

void CanvasView::mouseReleaseEvent(QMouseEvent *e)
{
    if (const int b = button_code(e->button())) emit released(b, e->position().toPoint(), e->modifiers());
}

} // namespace kpx
