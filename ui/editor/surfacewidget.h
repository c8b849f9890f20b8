// SPDX-License-Identifier: MIT
// An 80 x 48 surface shown at 1:1: the canvas itself (picSample) and the undo thumbnail
// (picUndo). It paints the picture it was last given; a click is reported.
#pragma once

#include <QImage>
#include <QWidget>

namespace kpx {

class SurfaceWidget : public QWidget {
    Q_OBJECT
public:
    SurfaceWidget(const QString &name, QWidget *parent);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    QImage m_picture;
};

} // namespace kpx
