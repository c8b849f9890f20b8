// SPDX-License-Identifier: MIT
// The compiled-in pictures: each one present at its exact size, the console-colour splash
// pictures really in console colours, and the mouse's buttons where the window paints them.
#include "assets/artwork.h"
#include "core/color/consolecolor.h"
#include "ui/editor/tools.h"

#include <QImage>
#include <QRect>
#include <QtTest>

// Qt Test runs initTestCase() once before the other slots, and pictureSizes() once for each row
// that pictureSizes_data() adds.
class TstAssets : public QObject {
    Q_OBJECT
private slots:
    // Without this registration the ":/assets/..." paths may not resolve and the images would load
    // as null.
    void initTestCase() { kpx::init_artwork(); }
    void pictureSizes_data();
    void pictureSizes();
    void consoleSplashesUseOnlyConsoleColors();
    void mouseButtonsAreFramedWherePatchesGo();
    void toolPicturesDifferBetweenUpAndDown();
    void programIconHasEverySize();
};

void TstAssets::pictureSizes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    for (int s : {16, 32, 48, 256})
        QTest::newRow(qPrintable(QString("icon %1").arg(s)))
            << QString(":/assets/icon_%1.png").arg(s) << QSize(s, s);
    for (int i = 0; i < kpx::kSplashPictureCount; ++i)
        QTest::newRow(qPrintable(QString("splash %1").arg(i))) << kpx::splash_picture_path(i) << QSize(78, 46);
    // Two rows per tool, named by their path so that a failure points at the exact picture.
    for (const kpx::ToolSpec &tool : kpx::tool_table())
        for (bool down : {false, true})
            QTest::newRow(qPrintable(kpx::tool_picture_path(tool.word, down)))
                << kpx::tool_picture_path(tool.word, down) << QSize(33, 18);
    QTest::newRow("mouse") << kpx::kMousePicture << QSize(32, 32);
    QTest::newRow("switch on") << kpx::kSwitchOnPicture << QSize(32, 32);
    QTest::newRow("switch off") << kpx::kSwitchOffPicture << QSize(32, 32);
    QTest::newRow("notice") << kpx::kNoticePicture << QSize(32, 32);
}

void TstAssets::pictureSizes()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage img(path);
    // A missing or undecodable picture gives a null image; testing that first reports the path
    // instead of a puzzling size mismatch.
    QVERIFY2(!img.isNull(), qPrintable(path + " does not load"));
    QCOMPARE(img.size(), size);
}

void TstAssets::consoleSplashesUseOnlyConsoleColors()
{
    // Starts at 1 because picture 0 is the full-colour one, tested separately below.
    for (int i = 1; i < kpx::kSplashPictureCount; ++i) {
        const QImage img = QImage(kpx::splash_picture_path(i)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!img.isNull());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                // Partly transparent pixels fail too, even when their red, green and blue match a
                // console colour.
                if (qAlpha(c) != 255 || kpx::console_color_of_rgb(c) == kpx::kInvalidColor)
                    QFAIL(qPrintable(QString("splash %1: pixel (%2, %3) is #%4, not a console colour")
                                         .arg(i).arg(x).arg(y).arg(c, 8, 16, QChar('0'))));
            }
    }
    // The full-colour picture really is more than the console colours.
    const QImage truecolor = QImage(kpx::splash_picture_path(0)).convertToFormat(QImage::Format_ARGB32);
    // One pixel outside the console colours is enough, so both loops stop at the first. If the
    // picture fails to load, its height is 0, the loops do not run and the test fails.
    bool foreign = false;
    for (int y = 0; y < truecolor.height() && !foreign; ++y)
        for (int x = 0; x < truecolor.width() && !foreign; ++x)
            foreign = kpx::console_color_of_rgb(truecolor.pixel(x, y)) == kpx::kInvalidColor;
    QVERIFY(foreign);
}

void TstAssets::mouseButtonsAreFramedWherePatchesGo()
{
    // The window paints the button colours at these picture-relative rectangles; each must
    // be ringed by the picture's dark button outline so the patch reads as the button.
    const QImage img = QImage(kpx::kMousePicture).convertToFormat(QImage::Format_ARGB32);
    // The same rectangles as the window's patches, so a change on either side must be made on
    // both. QRect(9, 8, 7, 6) covers x 9 to 15 and y 8 to 13.
    for (const QRect &button : {QRect(9, 8, 7, 6), QRect(17, 8, 5, 6)}) {
        // One pixel larger on every side: x 8 to 16 and y 7 to 14 for the first button. The second
        // ring spans x 16 to 22, so the two share column 16.
        const QRect ring = button.adjusted(-1, -1, 1, 1);
        for (int x = ring.left(); x <= ring.right(); ++x)
            for (int y : {ring.top(), ring.bottom()})
                QVERIFY2(img.pixel(x, y) == qRgb(0, 0, 0), qPrintable(QString("(%1, %2)").arg(x).arg(y)));
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x : {ring.left(), ring.right()})
                QVERIFY2(img.pixel(x, y) == qRgb(0, 0, 0), qPrintable(QString("(%1, %2)").arg(x).arg(y)));
        // Inside, the button face is opaque (nothing shows through a patch's edge).
        for (int y = button.top(); y <= button.bottom(); ++y)
            for (int x = button.left(); x <= button.right(); ++x)
                QCOMPARE(qAlpha(img.pixel(x, y)), 255);
    }
}

void TstAssets::toolPicturesDifferBetweenUpAndDown()
{
    // Up is a grey face, down a green one; the pictures of every tool are distinct.
    QSet<QByteArray> seen;
    for (const kpx::ToolSpec &tool : kpx::tool_table()) {
        // RGB32 takes four bytes a pixel, so a 33-pixel row is 132 bytes with no padding. The raw
        // bytes can therefore be compared as a whole further down.
        const QImage up = QImage(kpx::tool_picture_path(tool.word, false)).convertToFormat(QImage::Format_RGB32);
        const QImage down = QImage(kpx::tool_picture_path(tool.word, true)).convertToFormat(QImage::Format_RGB32);
        // Pixel (4, 4) is taken as a sample of the button face.
        const QRgb upFace = up.pixel(4, 4), downFace = down.pixel(4, 4);
        QCOMPARE(qRed(upFace), qGreen(upFace));
        // Green must be more than double each of the others: (40, 120, 50) passes, while (70, 120,
        // 50) fails because 120 is not above 140.
        QVERIFY(qGreen(downFace) > 2 * qRed(downFace) && qGreen(downFace) > 2 * qBlue(downFace));
        // QByteArray copies the pixels, so the entries outlive the images, which end with each
        // pass.
        for (const QImage &img : {up, down})
            seen.insert(QByteArray(reinterpret_cast<const char *>(img.constBits()), int(img.sizeInBytes())));
    }
    // The set drops duplicates, so the count is reached only if no two pictures are equal, across
    // tools as well as between up and down. Ten tools would need 20 entries.
    QCOMPARE(seen.size(), 2 * int(kpx::tool_table().size()));
}

void TstAssets::programIconHasEverySize()
{
    const QIcon icon = kpx::program_icon();
    // The lists are compared in order, so this also depends on the order in which program_icon()
    // adds its files.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {256, 256}}));
}

// QTEST_MAIN, not the guiless variant, because QIcon works with pixmaps and these need a GUI
// application.
QTEST_MAIN(TstAssets)
#include "tst_assets.moc"
