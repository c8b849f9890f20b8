// SPDX-License-Identifier: MIT
// The look shared by the program's windows.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>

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

// A number as the readouts show it: a leading blank when not negative (" 12", "-1").
QString number_text(long n);

} // namespace kpx
