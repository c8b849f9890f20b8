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

    static QString versionText();   // "v1.0.0"
    static int randomPicture();     // 0..4, uniformly

private:
    int m_picture;
};

} // namespace kpx
