// SPDX-License-Identifier: MIT
#include "ui/editor/canvasview.h"

#include "ui/common/shownpalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace kpx {

namespace {

// The zooms Zoom In and Zoom Out step through, in device pixels per canvas pixel.
constexpr std::array kZoomSteps = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 20, 24, 28, 32, 40, CanvasView::MaxZoom};

// The whole canvas, margin included.
constexpr QSize kWhole(CanvasView::Columns + 2, CanvasView::Rows + 2);

// Over the picture: the grid's lines, and the hatching and edge of the unexported margin.
const QColor kGridLine(128, 128, 128, 150);
const QColor kMarginHatch(255, 255, 255, 110);
const QColor kMarginEdge(255, 85, 85);
// Round the canvas when it is smaller than the view.
const QColor kSurround(128, 128, 128);

} // namespace

int button_code(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0)
           | (buttons & Qt::MiddleButton ? 4 : 0);
}

CanvasView::CanvasView(QWidget *parent)
    : QWidget(parent), m_hbar(new QScrollBar(Qt::Horizontal, this)), m_vbar(new QScrollBar(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("picEdit"));
    m_hbar->setObjectName(QStringLiteral("picEditHScroll"));
    m_vbar->setObjectName(QStringLiteral("picEditVScroll"));
    m_hbar->hide();
    m_vbar->hide();
    for (QScrollBar *bar : {m_hbar, m_vbar}) {
        bar->setCursor(Qt::ArrowCursor);
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
    setMinimumSize(Columns, Rows);
    resize(Columns * CellSize, Rows * CellSize);
    setCursor(Qt::UpArrowCursor);
    setMouseTracking(true);   // the readout follows the pointer with or without a button held
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_ants = new QTimer(this);
    m_ants->setInterval(120);
    connect(m_ants, &QTimer::timeout, this, [this] {
        m_antPhase = (m_antPhase + 1) % 8;
        update(viewRect(m_selection).toAlignedRect().adjusted(-1, -1, 1, 1));
    });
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

void CanvasView::setSelection(const QRect &cells)
{
    if (cells == m_selection) return;
    update(viewRect(m_selection).toAlignedRect().adjusted(-1, -1, 1, 1));
    m_selection = cells;
    update(viewRect(m_selection).toAlignedRect().adjusted(-1, -1, 1, 1));
    if (m_selection.isEmpty()) m_ants->stop();
    else if (!m_ants->isActive()) m_ants->start();
}

qreal CanvasView::ratio() const
{
    return devicePixelRatioF();
}

QSize CanvasView::extent() const
{
    return m_grid ? kWhole : QSize(Columns, Rows);
}

QPoint CanvasView::origin() const
{
    return m_centre - QPoint(m_hbar->value(), m_vbar->value());
}

QPoint CanvasView::cellAt(QPointF position) const
{
    // The device pixel first: a pointer on device pixel d comes as d / ratio, which multiplied
    // back may fall a hair short of d.
    const QPointF device = position * ratio();
    const auto pixel = [](qreal v) { return int(std::floor(v + 1e-6)); };
    const QPoint at = QPoint(pixel(device.x()), pixel(device.y())) - origin();
    return {int(std::floor(double(at.x()) / m_zoom)), int(std::floor(double(at.y()) / m_zoom))};
}

QRectF CanvasView::viewRect(const QRect &cells) const
{
    const QRect device(origin() + cells.topLeft() * m_zoom, cells.size() * m_zoom);
    const qreal r = ratio();
    return {device.x() / r, device.y() / r, device.width() / r, device.height() / r};
}

int CanvasView::fitZoom() const
{
    const qreal r = ratio();
    const QSize ext = extent();
    const int fits = std::min(int(std::floor(width() * r + 1e-6)) / ext.width(), int(std::floor(height() * r + 1e-6)) / ext.height());
    return std::clamp(fits, 1, MaxZoom);
}

void CanvasView::layoutBars()
{
    const qreal r = ratio();
    const QSize content = extent() * m_zoom;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const auto device = [r](int logical) { return int(std::floor(logical * r + 1e-6)); };
    bool wide = content.width() > device(width()), tall = content.height() > device(height());
    if (wide && !tall) tall = content.height() > device(height() - bar);
    if (tall && !wide) wide = content.width() > device(width() - bar);
    const int w = width() - (tall ? bar : 0), h = height() - (wide ? bar : 0);
    m_area = {device(w), device(h)};
    m_hbar->setGeometry(0, h, w, bar);
    m_vbar->setGeometry(w, 0, bar, h);
    m_hbar->setVisible(wide);
    m_vbar->setVisible(tall);
    m_hbar->setRange(0, std::max(0, content.width() - m_area.width()));
    m_vbar->setRange(0, std::max(0, content.height() - m_area.height()));
    m_hbar->setPageStep(m_area.width());
    m_vbar->setPageStep(m_area.height());
    m_hbar->setSingleStep(m_zoom);
    m_vbar->setSingleStep(2 * m_zoom);
    m_centre = {std::max(0, (m_area.width() - content.width()) / 2), std::max(0, (m_area.height() - content.height()) / 2)};
    update();
}

void CanvasView::setZoom(int devicePixels, std::optional<QPointF> anchor)
{
    const int zoom = std::clamp(devicePixels, 1, MaxZoom);
    const qreal r = ratio();
    const QPointF at = anchor.value_or(QPointF(m_area.width() / 2.0, m_area.height() / 2.0) / r) * r;
    const QPointF pixel = (at - QPointF(origin())) / m_zoom;   // the canvas point under the anchor
    const bool changed = zoom != m_zoom;
    m_fit = false;
    m_zoom = zoom;
    layoutBars();
    const QPointF scroll = QPointF(m_centre) - at + pixel * m_zoom;
    m_hbar->setValue(int(std::lround(scroll.x())));
    m_vbar->setValue(int(std::lround(scroll.y())));
    if (changed) emit zoomChanged(m_zoom);
}

void CanvasView::zoomIn(std::optional<QPointF> anchor)
{
    const auto *next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom);
    setZoom(next == kZoomSteps.end() ? MaxZoom : *next, anchor);
}

void CanvasView::zoomOut(std::optional<QPointF> anchor)
{
    const auto *below = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom);
    setZoom(below == kZoomSteps.begin() ? 1 : *(below - 1), anchor);
}

void CanvasView::fit()
{
    const int zoom = fitZoom();
    const bool changed = zoom != m_zoom;
    m_fit = true;
    m_zoom = zoom;
    layoutBars();
    if (changed) emit zoomChanged(m_zoom);
}

double CanvasView::keptZoom() const
{
    return m_fit ? 0.0 : m_zoom / ratio();
}

void CanvasView::restoreZoom(double kept)
{
    if (!(kept > 0)) {
        fit();
        return;
    }
    setZoom(int(std::lround(std::min(kept, double(MaxZoom)) * ratio())), QPointF());
}

void CanvasView::setGrid(bool on)
{
    if (on == m_grid) return;
    m_grid = on;
    if (m_fit) fit();
    else layoutBars();
}

void CanvasView::resizeEvent(QResizeEvent *)
{
    if (m_fit) fit();
    else layoutBars();
}

void CanvasView::changeEvent(QEvent *e)
{
    // A new scale factor (the window moved to another screen) changes the device pixels.
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::ScreenChangeInternal) {
        if (m_fit) fit();
        else layoutBars();
    }
    QWidget::changeEvent(e);
}

void CanvasView::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull()) return;
    // Drawn in device pixels on a picture of the view's own scale, which lands on the screen
    // pixel for pixel: whole pixels per canvas pixel and one-pixel lines at any scale factor.
    const qreal r = ratio();
    QImage out(m_area, QImage::Format_RGB32);
    out.fill(kSurround);
    const QSize ext = extent();
    const int z = m_zoom;
    const QPoint o = origin();
    const int x0 = std::max(0, -o.x() / z), y0 = std::max(0, -o.y() / z);
    const int x1 = std::min(ext.width(), (m_area.width() - o.x() + z - 1) / z);
    const int y1 = std::min(ext.height(), (m_area.height() - o.y() + z - 1) / z);
    {
        QPainter p(&out);
        if (x1 > x0 && y1 > y0) {
            const QRect source(x0, y0, x1 - x0, y1 - y0);
            p.drawImage(QRect(o + source.topLeft() * z, source.size() * z),
                        shown(m_picture.copy(source)).scaled(source.size() * z, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        }
        const QRect canvas(o, ext * z);
        if (m_grid) {
            // The margin that is never exported: hatched, its edge a light red line.
            const QRect right(o.x() + Columns * z, o.y(), 2 * z, ext.height() * z);
            const QRect below(o.x(), o.y() + Rows * z, Columns * z, 2 * z);
            p.fillRect(right, QBrush(kMarginHatch, Qt::BDiagPattern));
            p.fillRect(below, QBrush(kMarginHatch, Qt::BDiagPattern));
            if (z >= GridFrom) {
                // A cell is one pixel wide and two high: a line between columns, one between row pairs.
                for (int x = x0; x <= x1; ++x) p.fillRect(QRect(o.x() + x * z, canvas.top(), 1, canvas.height()), kGridLine);
                for (int y = y0 - y0 % 2; y <= y1; y += 2)
                    p.fillRect(QRect(canvas.left(), o.y() + y * z, canvas.width(), 1), kGridLine);
            }
            p.fillRect(QRect(o.x() + Columns * z, o.y(), 1, Rows * z + 1), kMarginEdge);
            p.fillRect(QRect(o.x(), o.y() + Rows * z, Columns * z, 1), kMarginEdge);
        }
        if (!m_marks.isEmpty()) {
            // A dotted black and white frame round both pixels of the cell shows on every colour.
            p.setPen(QPen(Qt::white, 1, Qt::DotLine));
            p.setBackgroundMode(Qt::OpaqueMode);
            p.setBackground(Qt::black);
            for (const QPoint &cell : m_marks) p.drawRect(QRect(o + cell * z, QSize(z - 1, 2 * z - 1)));
        }
        paintSelection(p, o, z);
    }
    out.setDevicePixelRatio(r);
    QPainter(this).drawImage(QPointF(0, 0), out);
}

// The selection's outline runs along the edges of its outer cells: black dashes over white,
// moving along it, so it shows on every colour and stands apart from the picture. Drawn in
// device pixels, like the rest of the view's picture.
void CanvasView::paintSelection(QPainter &p, QPoint origin, int zoom) const
{
    if (m_selection.isEmpty()) return;
    const QRect frame = QRect(origin + m_selection.topLeft() * zoom, m_selection.size() * zoom).adjusted(0, 0, -1, -1);
    p.setBackgroundMode(Qt::TransparentMode);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(frame);
    QPen dashes(Qt::black, 1, Qt::CustomDashLine);
    dashes.setDashPattern({4, 4});
    dashes.setDashOffset(m_antPhase);
    p.setPen(dashes);
    p.drawRect(frame);
}

void CanvasView::wheelEvent(QWheelEvent *e)
{
    const QPoint delta = e->angleDelta();
    if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl+wheel zooms about the pointer, a step per notch.
        if (delta.y() > 0) zoomIn(e->position());
        else if (delta.y() < 0) zoomOut(e->position());
        e->accept();
        return;
    }
    // The wheel scrolls three canvas pixels a notch, sideways with Shift or a sideways wheel.
    const bool sideways = delta.x() != 0 || (e->modifiers() & Qt::ShiftModifier);
    const int amount = (delta.x() != 0 ? delta.x() : delta.y()) * 3 * m_zoom / 120;
    QScrollBar *bar = sideways ? m_hbar : m_vbar;
    if (bar->maximum() == 0) {
        e->ignore();
        return;
    }
    bar->setValue(bar->value() - amount);
    e->accept();
}

void CanvasView::mousePressEvent(QMouseEvent *e)
{
    if (const int b = button_code(e->button())) emit pressed(b, e->position(), e->modifiers());
}

void CanvasView::mouseMoveEvent(QMouseEvent *e)
{
    emit moved(button_code(e->buttons()), e->position(), e->modifiers());
}

void CanvasView::mouseReleaseEvent(QMouseEvent *e)
{
    if (const int b = button_code(e->button())) emit released(b, e->position(), e->modifiers());
}

} // namespace kpx
