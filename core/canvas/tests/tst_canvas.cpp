// SPDX-License-Identifier: MIT
#include "core/canvas/canvas.h"

#include <QtTest>

using namespace kpx;

namespace {

// Checks the canvas through its public calls: a base picture, a background colour and strokes go
// in, and the result is read back with rgbAt or counted over the whole 80 by 48 area. Most checks
// compare a colour count with a number worked out by hand, so one pixel too many or too few fails.
// Each test builds its own Canvas, so no state passes from one to the next.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlack = qRgb(0, 0, 0);

// The wanted colour is made opaque before the comparison, so its own alpha byte does not matter.
int countColor(const Canvas &c, QRgb color)
{
    int n = 0;
    for (int y = 0; y < Canvas::Height; ++y)
        for (int x = 0; x < Canvas::Width; ++x) n += c.rgbAt(x, y) == (color | 0xFF000000u);
    return n;
}

QImage filled(int w, int h, QRgb color)
{
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(color);
    return i;
}

} // namespace

// Qt Test runs the private slots as tests, and calls a slot ending in _data first to fill the
// table for the test of the same name. The class is declared in a .cpp file, so the moc output has
// to be included at the end.
class TestCanvas : public QObject {
    Q_OBJECT
private slots:
    void startsBlackAndReadsMinusOneOutside();
    void basePictureIsCutAndPadded();
    void transparentPixelsShowBackground();
    void strokesGoWithNewBaseOrBackground();
    void makeDrawnImageBaseKeepsStrokes();
    void dotSizes_data();
    void dotSizes();
    void lineIncludesBothEnds();
    void lineFarOutsideIsClippedNotBent();
    void boxOutlineLeavesInside();
    void floodFill();
    void filledBoxes_data();
    void filledBoxes();
    void rectanglesAndPiecesAreCutAtTheEdges_data();
    void rectanglesAndPiecesAreCutAtTheEdges();
};

void TestCanvas::startsBlackAndReadsMinusOneOutside()
{
    Canvas c;
    QCOMPARE(countColor(c, kBlack), 80 * 48);
    QCOMPARE(c.pixel(0, 0), PixelValue(0));
    QCOMPARE(c.pixel(79, 47), PixelValue(0));
    // One step past the left, right and bottom edges. Real pixel values start at 0, so -1 cannot
    // be mistaken for a colour.
    QCOMPARE(c.pixel(-1, 0), PixelValue(-1));
    QCOMPARE(c.pixel(80, 0), PixelValue(-1));
    QCOMPARE(c.pixel(0, 48), PixelValue(-1));
    c.setBasePicture(filled(1, 1, qRgb(0x80, 0, 0)));
    QCOMPARE(c.pixel(0, 0), PixelValue(0x000080));   // 0x00BBGGRR: red in the low byte
}

void TestCanvas::basePictureIsCutAndPadded()
{
    Canvas c;
    c.setBackgroundColor(qRgb(0, 0, 128));
    QImage big = filled(100, 60, kRed);
    // A green mark at the canvas's last cell proves the picture is cut from its top-left corner,
    // not scaled or centred. It also leaves red one short of the full 3840.
    big.setPixel(79, 47, qRgb(0, 255, 0));
    c.setBasePicture(big);
    QCOMPARE(countColor(c, kRed), 80 * 48 - 1);
    QCOMPARE(c.rgbAt(79, 47), qRgb(0, 255, 0));
    QVERIFY(c.basePicture().width() <= Canvas::Width);   // nothing kept beyond what shows

    c.setBasePicture(filled(32, 32, kRed));
    QCOMPARE(countColor(c, kRed), 32 * 32);
    QCOMPARE(countColor(c, qRgb(0, 0, 128)), 80 * 48 - 32 * 32);
    QCOMPARE(c.rgbAt(32, 0), qRgb(0, 0, 128));
}

void TestCanvas::transparentPixelsShowBackground()
{
    Canvas c;
    c.setBackgroundColor(qRgb(255, 255, 0));
    QImage icon(2, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(0, 0, 0, 0));
    icon.setPixel(1, 0, qRgba(255, 0, 0, 255));
    c.setBasePicture(icon);
    QCOMPARE(c.rgbAt(0, 0), qRgb(255, 255, 0));
    QCOMPARE(c.rgbAt(1, 0), kRed);
}

void TestCanvas::strokesGoWithNewBaseOrBackground()
{
    Canvas c;
    c.setBasePicture(filled(10, 10, kRed));
    // Columns 0 to 30 make 31 pixels, and row 20 lies below the 10 by 10 base, so no base pixel is
    // covered.
    c.drawLine({0, 20}, {30, 20}, qRgb(0, 255, 0));
    QCOMPARE(countColor(c, qRgb(0, 255, 0)), 31);
    c.setBackgroundColor(qRgb(0, 0, 255));
    QCOMPARE(countColor(c, qRgb(0, 255, 0)), 0);
    QCOMPARE(countColor(c, kRed), 100);

    c.drawDot({50, 5}, qRgb(0, 255, 0));
    // Setting the very same base again still has to drop the strokes.
    c.setBasePicture(c.basePicture());
    QCOMPARE(countColor(c, qRgb(0, 255, 0)), 0);
    c.drawDot({50, 5}, qRgb(0, 255, 0));
    c.clearBasePicture();
    QCOMPARE(countColor(c, qRgb(0, 0, 255)), 80 * 48);
}

void TestCanvas::makeDrawnImageBaseKeepsStrokes()
{
    Canvas c;
    c.drawDot({3, 3}, kRed);
    // This has to come before the new background, which would otherwise take the dot away.
    c.makeDrawnImageBase();
    c.setBackgroundColor(qRgb(0, 0, 255));   // the base covers everything now
    QCOMPARE(c.rgbAt(3, 3), kRed);
    QCOMPARE(countColor(c, kBlack), 80 * 48 - 1);
}

void TestCanvas::dotSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("span");   // rows (and columns) covered
    QTest::newRow("1: exactly one pixel") << 1 << 1 << 1;
    QTest::newRow("2") << 2 << 4 << 2;
    QTest::newRow("3") << 3 << 9 << 3;
    // Widths 1 to 3 fill their whole square. From 4 on the corners are rounded off: 4 * 4 - 4 = 12
    // and 5 * 5 - 4 = 21.
    QTest::newRow("4") << 4 << 12 << 4;
    QTest::newRow("5") << 5 << 21 << 5;
    QTest::newRow("20") << 20 << 316 << 20;
}

void TestCanvas::dotSizes()
{
    QFETCH(int, width);
    QFETCH(int, pixels);
    QFETCH(int, span);
    Canvas c;
    c.setPenWidth(width);
    // Far enough from every edge for the widest stamp, 20 pixels, to fit without being cut.
    c.drawDot({40, 24}, kRed);
    QCOMPARE(countColor(c, kRed), pixels);
    // The starting values lie outside the canvas, so the first red pixel found replaces all four.
    int top = 99, bottom = -1, left = 99, right = -1;
    for (int y = 0; y < Canvas::Height; ++y)
        for (int x = 0; x < Canvas::Width; ++x)
            if (c.rgbAt(x, y) == kRed) {
                top = std::min(top, y); bottom = std::max(bottom, y);
                left = std::min(left, x); right = std::max(right, x);
            }
    QCOMPARE(bottom - top + 1, span);
    QCOMPARE(right - left + 1, span);
    // Round and symmetric: the stamp mirrored in both axes covers the same pixels.
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            // left + right - x is the mirrored column: with left 39 and right 41, column 39 is
            // compared with 41.
            QCOMPARE(c.rgbAt(x, y), c.rgbAt(left + right - x, y));
            QCOMPARE(c.rgbAt(x, y), c.rgbAt(x, top + bottom - y));
        }
}

void TestCanvas::lineIncludesBothEnds()
{
    Canvas c;
    c.drawLine({2, 2}, {20, 10}, kRed);
    QCOMPARE(c.rgbAt(2, 2), kRed);
    QCOMPARE(c.rgbAt(20, 10), kRed);
    QCOMPARE(countColor(c, kRed), 19);   // one pixel per column of an x-major line
    // A null picture as base clears the earlier line, so the count below sees the zero-length line
    // alone, which is still one pixel.
    c.setBasePicture(QImage());
    c.drawLine({5, 5}, {5, 5}, kRed);
    QCOMPARE(countColor(c, kRed), 1);
}

void TestCanvas::lineFarOutsideIsClippedNotBent()
{
    Canvas inside, outside;
    inside.drawLine({0, 0}, {47, 47}, kRed);
    // Both lines run along y = x. Clamping each end to the canvas by itself would move the far end
    // to (79, 47) and change the slope, so the line has to be cut where it crosses the edge.
    outside.drawLine({-1000, -1000}, {100000, 100000}, kRed);
    QCOMPARE(outside.image(), inside.image());

    Canvas wide;
    wide.setPenWidth(3);
    wide.drawLine({-50000, 10}, {50000, 10}, kRed);
    QCOMPARE(countColor(wide, kRed), 80 * 3);

    Canvas none;
    none.drawLine({-10, -10}, {-10, 100}, kRed);
    QCOMPARE(countColor(none, kRed), 0);
}

void TestCanvas::boxOutlineLeavesInside()
{
    Canvas c;
    c.setBasePicture(filled(80, 48, qRgb(0, 0, 255)));
    c.drawBox({10, 8}, {2, 3}, kRed);   // corners in any order
    // The box is 9 wide (2 to 10) and 6 high (3 to 8). The four corners belong to two sides each,
    // so they are taken off once: 18 + 12 - 4 = 26.
    QCOMPARE(countColor(c, kRed), 2 * 9 + 2 * 6 - 4);
    QCOMPARE(c.rgbAt(2, 3), kRed);
    QCOMPARE(c.rgbAt(10, 8), kRed);
    QCOMPARE(c.rgbAt(5, 5), qRgb(0, 0, 255));
}

void TestCanvas::floodFill()
{
    Canvas c;
    // A red ring; a diagonal gap must not let the fill out (4-connected).
    c.drawBox({10, 10}, {20, 20}, kRed);
    // With this corner black, inside pixel (19, 19) touches it only diagonally. The fill therefore
    // keeps to columns and rows 11 to 19, which is 81 pixels.
    c.drawDot({20, 20}, kBlack);
    c.drawDot({21, 21}, kBlack);
    QVERIFY(c.floodFill({15, 15}, qRgb(0, 255, 0)));
    QCOMPARE(countColor(c, qRgb(0, 255, 0)), 9 * 9);
    QCOMPARE(c.rgbAt(0, 0), kBlack);

    QVERIFY(!c.floodFill({15, 15}, qRgb(0, 255, 0)));   // already that colour
    QVERIFY(!c.floodFill({-1, 5}, kRed));              // outside
    QVERIFY(!c.floodFill({80, 5}, kRed));

    // Only the exact colour spreads.
    Canvas d;
    QImage base = filled(80, 48, kBlack);
    // One step of blue away from black is enough to stop the fill. It goes round through the row
    // below and covers the other 3839 pixels.
    base.setPixel(1, 0, qRgb(0, 0, 1));
    d.setBasePicture(base);
    QVERIFY(d.floodFill({0, 0}, kRed));
    QCOMPARE(d.rgbAt(1, 0), qRgb(0, 0, 1));
    QCOMPARE(countColor(d, kRed), 80 * 48 - 1);
}

// A filled box covers its corners and everything between, and as far out as its outline with
// the pen reaches; strokes stay on the drawn image (a new background takes them away).
void TestCanvas::filledBoxes_data()
{
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<int>("pen");
    QTest::addColumn<int>("count");
    QTest::newRow("corners in order") << QPoint(2, 3) << QPoint(10, 8) << 1 << 9 * 6;
    QTest::newRow("corners the other way") << QPoint(10, 8) << QPoint(2, 3) << 1 << 9 * 6;
    QTest::newRow("one cell") << QPoint(4, 4) << QPoint(4, 4) << 1 << 1;
    // The 5 by 3 box grows by one pixel on each side, to 7 by 5.
    QTest::newRow("pen 3 reaches one further") << QPoint(10, 10) << QPoint(14, 12) << 3 << 7 * 5;
    // Only columns 75 to 79 and rows 45 to 47 are on the canvas.
    QTest::newRow("past the edge") << QPoint(75, 45) << QPoint(90, 60) << 1 << 5 * 3;
}

void TestCanvas::filledBoxes()
{
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QFETCH(int, pen);
    QFETCH(int, count);
    Canvas c;
    c.setPenWidth(pen);
    c.drawFilledBox(a, b, kRed);
    QCOMPARE(countColor(c, kRed), count);
    // Tests the middle of the visible part: for the row past the edge, (75 + 79) / 2 = 77 and (45
    // + 47) / 2 = 46. Only b is limited to the canvas, so a must lie inside it in each row.
    QCOMPARE(c.rgbAt((a.x() + std::min(b.x(), 79)) / 2, (a.y() + std::min(b.y(), 47)) / 2), kRed);
    // The background is black already, yet setting it again still takes the strokes away.
    c.setBackgroundColor(kBlack);
    QCOMPARE(countColor(c, kRed), 0);
}

// fillRect and drawPicture change only the part of the canvas they cover; a piece's transparent
// pixels leave what is beneath.
void TestCanvas::rectanglesAndPiecesAreCutAtTheEdges_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("filledRed");   // fillRect
    QTest::addColumn<int>("placedRed");   // drawPicture of a red piece with its top-left pixel clear
    QTest::addColumn<int>("blueLeft");    // of the blue dots in the canvas's corners
    QTest::newRow("inside") << QRect(5, 5, 4, 3) << 12 << 11 << 2;
    // Columns 0 to 1 and rows 0 to 1 remain. The clear pixel falls outside, so both counts are 4,
    // and the blue dot at (0, 0) is covered.
    QTest::newRow("over the left and top edges") << QRect(-2, -3, 4, 5) << 4 << 4 << 1;
    // Here the clear pixel lands on (78, 46), inside the canvas, so the piece gives 3 red pixels
    // where fillRect gives 4.
    QTest::newRow("over the right and bottom edges") << QRect(78, 46, 10, 10) << 4 << 3 << 1;
    QTest::newRow("outside") << QRect(80, 0, 5, 5) << 0 << 0 << 2;
}

void TestCanvas::rectanglesAndPiecesAreCutAtTheEdges()
{
    QFETCH(QRect, area);
    QFETCH(int, filledRed);
    QFETCH(int, placedRed);
    QFETCH(int, blueLeft);
    Canvas filledIn;
    filledIn.fillRect(area, kRed);
    QCOMPARE(countColor(filledIn, kRed), filledRed);

    Canvas placed;
    placed.drawDot({0, 0}, qRgb(0, 0, 255));
    placed.drawDot({79, 47}, qRgb(0, 0, 255));
    QImage piece(area.size(), QImage::Format_ARGB32);
    piece.fill(kRed);
    piece.setPixel(0, 0, qRgba(0, 0, 0, 0));
    placed.drawPicture(area.topLeft(), piece);
    QCOMPARE(countColor(placed, kRed), placedRed);
    QCOMPARE(countColor(placed, qRgb(0, 0, 255)), blueLeft);
}

QTEST_GUILESS_MAIN(TestCanvas)
#include "tst_canvas.moc"
