// SPDX-License-Identifier: MIT
#include "ui/editor/surfacewidget.h"

#include "core/canvas/canvas.h"
#include "ui/common/shownpalette.h"

#include <QMouseEvent>
#include <QPainter>

namespace kpx {

// A new canvas's image stands in until the first setPicture.
SurfaceWidget::SurfaceWidget(const QString &name, QWidget *parent)
    : QWidget(parent), m_picture(Canvas().image())
{
    setObjectName(name);
    setFixedSize(Canvas::Width, Canvas::Height);
    // Qt no longer clears the background before paintEvent, so a picture smaller than the widget
    // would leave stale pixels around it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ShownPalette::follow(this, qOverload<>(&QWidget::update));
}

void SurfaceWidget::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void SurfaceWidget::paintEvent(QPaintEvent *)
{
    // shown() is applied only while painting, so picture() still returns what setPicture was
    // given.
    QPainter(this).drawImage(0, 0, shown(m_picture));
}

void SurfaceWidget::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) emit clicked();
}

} // namespace kpx
