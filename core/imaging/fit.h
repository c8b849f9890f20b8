// SPDX-License-Identifier: MIT
// Fitting a picture to the exported area of the canvas: one scaler for the program's open,
// paste and drop and for kpx-convert --fit, so both give the same canvas pixel for pixel.
#pragma once

#include "core/imaging/fitgeometry.h"

#include <QImage>
#include <QSize>

namespace kpx {

// Scales `picture` to `size` by area averaging in linear light: every new pixel is the
// average of the part of the picture it covers, weighted by how much of each old pixel lies
// inside it, with the colours weighted by their opacity. Meant for making pictures smaller;
// the result is Format_ARGB32 when the picture has transparency, Format_RGB32 otherwise.
QImage scale_area_average(const QImage &picture, QSize size);

// The same scaling fed one input row at a time, top to bottom, so that a picture larger than
// memory allows can be scaled while it is read: the result is pixel for pixel that of
// scale_area_average on the whole picture. Rows are ARGB32 (opacity ignored without `alpha`).
class AreaAverager {
public:
    AreaAverager(int width, int height, QSize size, bool alpha);
    AreaAverager(const AreaAverager &) = delete;
    AreaAverager &operator=(const AreaAverager &) = delete;
    ~AreaAverager();

    // Whether row `y` counts at all (a row none of the new rows covers is skipped).
    bool wants(int y) const;
    // Adds row `y` (`width` pixels); rows come in order.
    void add_row(int y, const QRgb *row);
    // The scaled picture once every row has been added.
    QImage result() const;

private:
    struct Plan;
    Plan *m_plan;
};

// The picture as the canvas gets it when fitting: one larger than the 80 x 48 canvas is scaled
// down with its proportions to fit the exported 78 x 46 and centred on a transparent 78 x 46
// picture (the canvas background shows around it and through its transparent parts); one that
// fits on the canvas comes back unchanged, so it keeps its place at the top-left corner.
QImage fit_to_area(const QImage &picture);

// A picture already drawn at the fitted size of `box` (metafiles, SVG), placed as fit_to_area
// places a scaled one. With box.scaled false the picture comes back unchanged.
QImage place_in_area(const QImage &picture, const FitBox &box);

} // namespace kpx
