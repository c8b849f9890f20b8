// SPDX-License-Identifier: MIT
// The splash window frmStart: one of five pictures, the version and "Loading. . .".
#pragma once

#include <QWidget>

namespace kpx {

class Splash : public QWidget {
    Q_OBJECT
public:
    // `picture` is the index 0-4 of the picture shown.
    explicit Splash(int picture, QWidget *parent = nullptr);
    int picture() const { return m_picture; }

    // Shows the splash and returns once it has been painted on the screen: the window system
    // maps the window and asks for its first paint through the event loop, which runs here
    // (without user input) until then, or for at most a second on a display that never shows it.
    void showPainted();
    int paintCount() const { return m_paints; }

    static QString versionText();   // "v1.0.0"
    static int randomPicture();     // 0..4, uniformly

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_picture;
    int m_paints = 0;
};

} // namespace kpx
