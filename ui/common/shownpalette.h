// SPDX-License-Identifier: MIT
// The display palette the windows draw console colours in (View > Display Palette). Every view
// of the canvas's colours draws through shown(), and repaints when the palette changes.
#pragma once

#include "core/color/displaypalette.h"

#include <QImage>
#include <QObject>

namespace kpx {

class ShownPalette : public QObject {
    Q_OBJECT
public:
    static ShownPalette &instance();
    DisplayPaletteId id() const { return m_id; }
    void set(DisplayPaletteId id);

    // Calls `repaint` on `receiver` whenever the palette changes.
    template <typename Receiver, typename Slot>
    static void follow(Receiver *receiver, Slot repaint)
    {
        connect(&instance(), &ShownPalette::changed, receiver, repaint);
    }

signals:
    void changed();

private:
    DisplayPaletteId m_id = kDefaultDisplayPalette;
};

inline DisplayPaletteId shown_palette() { return ShownPalette::instance().id(); }
// A canvas colour, or a picture of them, as the shown palette draws it.
inline QRgb shown(QRgb pixel) { return shown_rgb(pixel, shown_palette()); }
inline QImage shown(const QImage &picture) { return shown_image(picture, shown_palette()); }

} // namespace kpx
