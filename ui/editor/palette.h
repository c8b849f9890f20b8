// SPDX-License-Identifier: MIT
// The 16 palette swatches, the two mouse-button colour patches and the brush size.
#pragma once

#include "ui/common/clicklabel.h"

#include <QLabel>
#include <QRgb>
#include <QObject>
#include <array>

class QScrollBar;

namespace kpx {

class Cues;

// The colours of the two mouse buttons (the patches on the mouse picture); both start as the
// window-background colour of the standard scheme.
struct ButtonColors {
    QRgb left = qRgb(255, 255, 255);
    QRgb right = qRgb(255, 255, 255);
    // The colour a button draws with: 2 the right one, any other the left one.
    QRgb of(int button) const { return button == 2 ? right : left; }
};

struct Swatch {
    int color;   // console colour number
    int row;     // 0 top, 1 bottom
    int column;  // 0..7
};

// Swatch index -> console colour and place: light colours on top, their dark forms below.
inline constexpr std::array<Swatch, 16> kSwatches = {{
    {15, 0, 0}, {0, 1, 0}, {8, 1, 1}, {7, 0, 1}, {4, 1, 2}, {12, 0, 2}, {6, 1, 3}, {14, 0, 3},
    {2, 1, 4}, {10, 0, 4}, {3, 1, 5}, {11, 0, 5}, {1, 1, 6}, {9, 0, 6}, {5, 1, 7}, {13, 0, 7},
}};

class SwatchLabel : public ClickLabel {
    Q_OBJECT
public:
    SwatchLabel(int index, QWidget *parent);
signals:
    void pressed(int index, int button);
};

class Palette : public QObject {
    Q_OBJECT
public:
    // Builds the swatches, the patches and the brush size controls on `window`.
    Palette(Cues &cues, QWidget *window);

    const ButtonColors &colors() const { return m_colors; }

    // A press on swatch i with button b (1 left, 2 right, 4 middle).
    void pressSwatch(int index, int button);
    // A colour for button b (1 left, 2 right), any colour (one picked from a photo too).
    void setColor(int button, QRgb color);
    // The left colour becomes the right one and the right one the left.
    void swapColors();

signals:
    void brushSizeChanged(int size);

private:
    void showPatches();

    Cues &m_cues;
    ButtonColors m_colors;
    QLabel *m_left;
    QLabel *m_right;
    QScrollBar *m_size;
    QLabel *m_readout;
};

} // namespace kpx
