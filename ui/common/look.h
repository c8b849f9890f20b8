// SPDX-License-Identifier: MIT
// The look shared by the program's windows.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>

class QLabel;

namespace kpx {

// Small Fonts 6 pt regular, the font of all small labels.
QFont small_font();
// MS Sans Serif 8.25 pt, the font of the windows and their buttons.
QFont dialog_font(bool bold = false);

// A design rectangle given in twips (15 to the pixel) in pixels.
QRect twips(int left, int top, int width, int height);

// A picture of the program's own (":/assets/<name>.png"); a plain stand-in of the given size
// when the picture is missing.
QPixmap asset_pixmap(const QString &name, QSize size);

// How a label's picture meets a scale factor above 100 %.
enum class PictureKind {
    Pixels,       // canvas pixels and screens: blocks of device pixels, never smoothed
    Decoration,   // drawn art (tool buttons, switches): blocks at 200 %, 300 %, smoothed between
};

// `picture` ready for a label shown at `ratio` device pixels per pixel, scaled here once so that
// the label draws it device pixel for device pixel (a label that scales a picture itself
// smooths it, which blurs pixel pictures). The picture itself when it already has that ratio
// (at 100 %: always).
QPixmap label_picture(const QPixmap &picture, qreal ratio, PictureKind kind);
// Shows `picture` in `label` so, at the label's scale factor.
void show_picture(QLabel *label, const QPixmap &picture, PictureKind kind);

// Makes the platform's style the application's, with the menu bar's overflow arrow (made with
// every menu bar, shown only when the menus do not fit) read when first drawn rather than when
// the menu bar is made: reading one of Qt's own icon files asks every image plugin on the
// machine what it is, which loaded them all before the main window's first paint.
void install_style();

// A number as the readouts show it: a leading blank when not negative (" 12", "-1").
QString number_text(long n);

} // namespace kpx
