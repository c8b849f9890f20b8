// An 80 x 48 surface shown at 1:1: the canvas itself (picSample) and the undo thumbnail
// (picUndo). It paints the canvas it watches; a click is reported.
#pragma once

#include <QWidget>

namespace kpx {

class Canvas;

class SurfaceWidget : public QWidget {
    Q_OBJECT
public:
    SurfaceWidget(const Canvas &canvas, const QString &name, QWidget *parent);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    const Canvas &m_canvas;
};

} // namespace kpx
