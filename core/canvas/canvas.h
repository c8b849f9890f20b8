// SPDX-License-Identifier: MIT
// The 80 x 48 picture being edited, kept in two layers: a base picture drawn over the
// background colour, and the drawn image (background, base picture, strokes since).
#pragma once

#include "core/color/consolecolor.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>

namespace kpx {

class Canvas {
public:
    static constexpr int Width = 80;
    static constexpr int Height = 48;
    // The exports read columns 0..77 and rows 0..45; the rest is a margin.
    static constexpr int ExportWidth = 78;
    static constexpr int ExportHeight = 46;

    Canvas();

    QRgb backgroundColor() const { return m_background; }
    // Changes the background and rebuilds the drawn image (strokes are gone).
    void setBackgroundColor(QRgb color);

    // The picture last assigned (null for none); drawn at natural size from the top-left
    // corner, cut at 80 x 48, transparent parts showing the background. Strokes are gone.
    const QImage &basePicture() const { return m_base; }
    void setBasePicture(const QImage &picture);
    void clearBasePicture() { setBasePicture(QImage()); }
    // base picture := copy of the drawn image
    void makeDrawnImageBase();

    // The drawn image, 80 x 48, Format_RGB32.
    const QImage &image() const { return m_image; }
    QImage copy() const { return m_image.copy(); }

    // Pixel value 0x00BBGGRR at (x, y), or -1 outside the canvas.
    PixelValue pixel(int x, int y) const;
    QRgb rgbAt(int x, int y) const { return m_image.pixel(x, y); }
    static bool contains(int x, int y) { return x >= 0 && y >= 0 && x < Width && y < Height; }

    // Pen width for lines, dots and box outlines, 1..20.
    int penWidth() const { return m_penWidth; }
    void setPenWidth(int width);

    // A round pen stamp centred on (x, y); width 1 paints exactly that pixel.
    void drawDot(QPoint at, QRgb color);
    // A solid line with round ends, both end points included; clipped at the edges.
    void drawLine(QPoint from, QPoint to, QRgb color);
    // The outline of the box with corners `a` and `b` (both included); the inside is untouched.
    void drawBox(QPoint a, QPoint b, QRgb color);
    // The box with corners `a` and `b` filled, its outline drawn with the pen as drawBox draws it.
    void drawFilledBox(QPoint a, QPoint b, QRgb color);
    // Every pixel of `area` (cut at the edges) in `color`.
    void fillRect(const QRect &area, QRgb color);
    // A piece of picture laid on the drawn image with its top-left corner at `at`, cut at the
    // edges; its transparent parts show what is beneath.
    void drawPicture(QPoint at, const QImage &piece);
    // Replaces the 4-connected area of pixels that have exactly the colour at `at`.
    // Returns false (and changes nothing) outside the canvas or when the colour is already there.
    bool floodFill(QPoint at, QRgb color);

private:
    void rebuild();
    void stamp(int cx, int cy, QRgb color);

    QRgb m_background;
    QImage m_base;
    QImage m_image;
    int m_penWidth = 1;
};

} // namespace kpx
