// SPDX-License-Identifier: MIT
// A label that answers a press of the mouse: the main window's tool buttons and notice, the
// palette's swatches and the background dialog's colours.
#pragma once

#include <QLabel>

#include <functional>

namespace kpx {

class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Called on every press with the button pressed.
    std::function<void(Qt::MouseButton)> onPress;
    // Called on a press of the left button.
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent *e) override;
};

} // namespace kpx
