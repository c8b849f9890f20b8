// The look shared by the program's windows.
#pragma once

#include <QFont>
#include <QPixmap>

namespace kpx {

// Small Fonts 6 pt regular, the font of all small labels.
QFont small_font();

// A picture of the program's own (":/assets/<name>.png"); a plain stand-in of the given size
// when the picture is missing.
QPixmap asset_pixmap(const QString &name, QSize size);

} // namespace kpx
