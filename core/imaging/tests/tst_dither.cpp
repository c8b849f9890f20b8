// SPDX-License-Identifier: MIT
// Colour reduction: the diffusion kernels on small cases worked out by hand (grey pictures,
// where only the four greys of the console can come out), the 16-value guarantee, the
// identity on console pictures and the brightness and contrast end points.
#include "core/color/consolecolor.h"
#include "core/imaging/colorspace.h"
#include "core/imaging/dither.h"

#include <QPainter>
#include <QtTest>
#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

using namespace kpx;

namespace {

// A grey picture from rows of channel levels.
QImage grey_picture(const QList<QList<int>> &rows)
{
    QImage img(int(rows[0].size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(rows[y][x], rows[y][x], rows[y][x]));
    return img;
}

// The result written with one letter per pixel for the greys (K black, D dark grey, L light
// grey, W white), '?' for any other colour, rows separated by '/'.
QString grey_letters(const QImage &img)
{
    QString s;
    for (int y = 0; y < img.height(); ++y) {
        if (y) s += QLatin1Char('/');
        for (int x = 0; x < img.width(); ++x) {
            switch (console_color_of_rgb(img.pixel(x, y))) {
            case 0: s += QLatin1Char('K'); break;
            case 8: s += QLatin1Char('D'); break;
            case 7: s += QLatin1Char('L'); break;
            case 15: s += QLatin1Char('W'); break;
            default: s += QLatin1Char('?'); break;
            }
        }
    }
    return s;
}

QList<QList<int>> repeat_row(const QList<int> &row, int times)
{
    return QList<QList<int>>(times, row);
}

// A busy picture with many colours: smooth ramps and noise.
QImage busy_picture(int w, int h)
{
    std::mt19937 rng(7);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int n = int(rng() % 64);
            img.setPixel(x, y, qRgb(std::min(255, x * 255 / w + n / 2), (y * 255) / h, (n * 4 + x) % 256));
        }
    return img;
}

bool only_console_colors(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (console_color_of_rgb(img.pixel(x, y)) < 0 || qAlpha(img.pixel(x, y)) != 255) return false;
    return true;
}

} // namespace

class TstDither : public QObject {
    Q_OBJECT
private slots:
    void kernelTables_data();
    void kernelTables();
    void kernels_data();
    void kernels();
    void onlyConsoleColors_data();
    void onlyConsoleColors();
    void consolePictureUnchanged_data();
    void consolePictureUnchanged();
    void adjustedLevelEndPoints_data();
    void adjustedLevelEndPoints();
    void brightnessContrastEndPoints_data();
    void brightnessContrastEndPoints();
    void nearestAndOrdered();
    void nearestLooksClosest_data();
    void nearestLooksClosest();
    void transparentIsBlack();
    void pairedCells_data();
    void pairedCells();
    void brightPairKept_data();
    void brightPairKept();
    void bestFlatField_data();
    void bestFlatField();
    void bestTwoColourRamp();
    void bestKeepsMeanColour_data();
    void bestKeepsMeanColour();
    void consoleScreenInEveryPalette_data();
    void consoleScreenInEveryPalette();
    void paletteColoursStay_data();
    void paletteColoursStay();
    void aimsAtThePalette_data();
    void aimsAtThePalette();
    void edgesCarryTheirDots_data();
    void edgesCarryTheirDots();
    void bestBringsNoClumpsToSmoothAreas_data();
    void bestBringsNoClumpsToSmoothAreas();
    void bestAddsNoFringesToGreyEdges_data();
    void bestAddsNoFringesToGreyEdges();
};

// The kernels as they are published: rows from the current one down, 'X' the pixel itself.
void TstDither::kernelTables_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("matrix");
    QTest::addColumn<int>("divisor");
    QTest::newRow("floyd") << int(DitherMethod::FloydSteinberg) << ". X 7 / 3 5 1" << 16;
    QTest::newRow("stucki") << int(DitherMethod::Stucki) << ". . X 8 4 / 2 4 8 4 2 / 1 2 4 2 1" << 42;
    QTest::newRow("burkes") << int(DitherMethod::Burkes) << ". . X 8 4 / 2 4 8 4 2" << 32;
    QTest::newRow("sierra") << int(DitherMethod::Sierra) << ". . X 5 3 / 2 4 5 4 2 / . 2 3 2 ." << 32;
    QTest::newRow("stevenson") << int(DitherMethod::StevensonArce)
                               << ". . . X . 32 . / 12 . 26 . 30 . 16 / . 12 . 26 . 12 . / 5 . 12 . 12 . 5" << 200;
    QTest::newRow("jarvis") << int(DitherMethod::JarvisJudiceNinke) << ". . X 7 5 / 3 5 7 5 3 / 1 3 5 3 1" << 48;
    QTest::newRow("nearest") << int(DitherMethod::Nearest) << "X" << 1;
    QTest::newRow("ordered") << int(DitherMethod::Ordered) << "X" << 1;
}

void TstDither::kernelTables()
{
    QFETCH(int, method);
    QFETCH(QString, matrix);
    QFETCH(int, divisor);
    const QStringList rows = matrix.split(QLatin1Char('/'));
    const int centre = int(rows[0].split(QLatin1Char(' '), Qt::SkipEmptyParts).indexOf(QStringLiteral("X")));
    QSet<QString> expected;
    int sum = 0;
    for (int dy = 0; dy < rows.size(); ++dy) {
        const QStringList cells = rows[dy].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < cells.size(); ++i)
            if (cells[i] != QLatin1String(".") && cells[i] != QLatin1String("X")) {
                expected.insert(QStringLiteral("%1,%2:%3").arg(i - centre).arg(dy).arg(cells[i]));
                sum += cells[i].toInt();
            }
    }
    const DiffusionKernel k = diffusion_kernel(DitherMethod(method));
    QSet<QString> actual;
    for (const DiffusionTap &t : k.taps) actual.insert(QStringLiteral("%1,%2:%3").arg(t.dx).arg(t.dy).arg(t.weight));
    QCOMPARE(actual, expected);
    QCOMPARE(int(k.taps.size()), int(expected.size()));
    if (!k.taps.empty()) {
        QCOMPARE(k.divisor, divisor);
        QCOMPARE(sum, divisor);   // the whole error is passed on
    }
}

// Worked out with the published kernels in linear light, scanning right to left on odd rows:
// every pixel is its level plus the error it has received, and becomes the nearest grey. The
// cases are chosen so that no decision is a near tie.
void TstDither::kernels_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QList<QList<int>>>("picture");
    QTest::addColumn<QString>("expected");

    const int fs = int(DitherMethod::FloydSteinberg), st = int(DitherMethod::Stucki),
              bu = int(DitherMethod::Burkes), si = int(DitherMethod::Sierra),
              sa = int(DitherMethod::StevensonArce), jj = int(DitherMethod::JarvisJudiceNinke);
    auto flat = [](int level, int w, int h) { return repeat_row(QList<int>(w, level), h); };

    // Flat grey fields: where the first pixel flips shows how the kernel spreads the error.
    QTest::newRow("floyd flat 228: checkerboard") << fs << flat(228, 6, 4) << "WLWLWL/LWLWLW/WLWLWL/LWLWLW";
    QTest::newRow("floyd flat 209") << fs << flat(209, 6, 4) << "LLLLLL/LLWLWL/LWLLLL/LLLLWL";
    QTest::newRow("stucki flat 203") << st << flat(203, 6, 4) << "LLLLLL/LLLLLL/LLLLLL/LLLWLL";
    QTest::newRow("burkes flat 203") << bu << flat(203, 6, 4) << "LLLLLL/LLLLLL/LLWLLL/LLLLLL";
    QTest::newRow("sierra flat 203") << si << flat(203, 6, 4) << "LLLLLL/LLLLLL/LLLLLL/LLLWLL";
    QTest::newRow("stevenson flat 208") << sa << flat(208, 6, 4) << "LLLLLL/LLLLLL/LLLLLL/LLWWLL";
    QTest::newRow("jarvis flat 204") << jj << flat(204, 6, 4) << "LLLLLL/LLLLLL/LLLLLL/LLLWLL";
    QTest::newRow("stucki flat 247") << st << flat(247, 6, 4) << "WWWWWW/WWWWWW/WWWWWW/WWWLWW";
    QTest::newRow("burkes flat 247") << bu << flat(247, 6, 4) << "WWWWWW/WWWWWW/WWLWWW/WWWWWW";
    QTest::newRow("stevenson flat 241") << sa << flat(241, 6, 4) << "WWWWWW/WWWWWW/WWLLWW/WWWWWW";

    // Busy grey pictures with many decisions: level 160 + (37 x + 91 y + 53 k) mod 96.
    auto busy = [](int k) {
        QList<QList<int>> rows(6, QList<int>(8));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) rows[y][x] = 160 + (x * 37 + y * 91 + k * 53) % 96;
        return rows;
    };
    QTest::newRow("floyd busy") << fs << busy(1477) << "LWLLWLWD/LLLLWLLL/LWDLWLLL/LLLLWLLW/LLWLWDWW/LLWLWDLW";
    QTest::newRow("stucki busy") << st << busy(1464) << "LLLLWLLW/LLWLLLLW/LLWLWDLW/LLWLLDLW/DLWLLWLW/WLWLLWLL";
    QTest::newRow("burkes busy") << bu << busy(1493) << "LLLLWLLW/LLWLLLLW/LLWLWDLW/LLWLLLLW/DLWLLWLW/LLWLLWLL";
    QTest::newRow("sierra busy") << si << busy(1477) << "LWLLWLWL/LWLLWLLD/LLLLWLLL/LLDLWLLW/LLWLWLLW/LLWLLLLW";
    QTest::newRow("stevenson busy") << sa << busy(1406) << "LLDLWLLW/LLWLWLLW/LLWLLDLW/LLWLLDLW/DLWLLWLW/WLWLLWLL";
    QTest::newRow("jarvis busy") << jj << busy(1407) << "WLLWLWDL/LLLWLLLL/LLLWLLWL/WDLWLLWL/LWLLLLWL/LWLLLLWL";

    // Ramps between light grey and white.
    QTest::newRow("floyd ramp") << fs << repeat_row({181, 192, 202, 213, 223, 234, 244, 255}, 2) << "LLLLWLWW/LLLLLWWW";
    QTest::newRow("stucki ramp") << st << repeat_row({185, 199, 213, 227, 241, 255}, 3) << "LLLWWW/LLLLWW/LLLWWW";
    QTest::newRow("burkes ramp") << bu << repeat_row({189, 202, 215, 229, 242, 255}, 3) << "LLLWWW/LLLLWW/LLWWWW";
    QTest::newRow("sierra ramp") << si << repeat_row({185, 199, 213, 227, 241, 255}, 3) << "LLLWWW/LLLLWW/LLLWWW";
    QTest::newRow("stevenson ramp") << sa << repeat_row({173, 185, 196, 208, 220, 232, 243, 255}, 2) << "LLLLLWWW/LLLLLWWW";
    QTest::newRow("jarvis ramp") << jj << repeat_row({185, 199, 213, 227, 241, 255}, 3) << "LLLWWW/LLLLWW/LLLWWW";
}

void TstDither::kernels()
{
    QFETCH(int, method);
    QFETCH(QList<QList<int>>, picture);
    QFETCH(QString, expected);
    // The kernel itself, from no error: without the mirrored margin round the picture.
    DitherTuning fromNothing;
    fromNothing.edges = EdgeStart::Empty;
    QCOMPARE(grey_letters(reduce_to_console(grey_picture(picture), DitherMethod(method), 0, 0, CellPairing::Free, fromNothing)),
             expected);
}

void TstDither::onlyConsoleColors_data()
{
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    for (auto [b, c] : {std::pair{0, 0}, {250, -100}, {-600, 800}, {1000, 1000}, {-1000, -1000}, {999, -999}})
        QTest::addRow("%d/%d", b, c) << b << c;
}

void TstDither::onlyConsoleColors()
{
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    const QImage picture = busy_picture(80, 48);
    for (int m = 0; m < kDitherMethodCount; ++m) {
        const QImage out = reduce_to_console(picture, DitherMethod(m), brightness, contrast);
        QCOMPARE(out.size(), picture.size());
        QVERIFY2(only_console_colors(out), qPrintable(QStringLiteral("method %1").arg(m)));
    }
}

void TstDither::consolePictureUnchanged_data()
{
    QTest::addColumn<int>("method");
    for (int m = 0; m < kDitherMethodCount; ++m) QTest::addRow("method %d", m) << m;
}

void TstDither::consolePictureUnchanged()
{
    QFETCH(int, method);
    std::mt19937 rng(11);
    QImage picture(80, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, console_rgb(int(rng() % 16)));
    QCOMPARE(reduce_to_console(picture, DitherMethod(method), 0, 0), picture);
    // Large flat areas as well as noise.
    QImage blocks(80, 48, QImage::Format_RGB32);
    for (int y = 0; y < blocks.height(); ++y)
        for (int x = 0; x < blocks.width(); ++x) blocks.setPixel(x, y, console_rgb((x / 10 + y / 12 * 8) % 16));
    QCOMPARE(reduce_to_console(blocks, DitherMethod(method), 0, 0), blocks);
}

void TstDither::adjustedLevelEndPoints_data()
{
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("level");
    QTest::addColumn<float>("expected");
    for (int v : {0, 1, 77, 127, 128, 200, 255}) {
        QTest::addRow("0/0 keeps %d", v) << 0 << 0 << v << float(v);
        QTest::addRow("brightness +1000, %d", v) << 1000 << 0 << v << 255.0f;
        QTest::addRow("brightness -1000, %d", v) << -1000 << 0 << v << 0.0f;
        QTest::addRow("contrast -1000, %d", v) << 0 << -1000 << v << 127.5f;
        QTest::addRow("contrast +1000, %d", v) << 0 << 1000 << v << (v < 128 ? 0.0f : 255.0f);
        QTest::addRow("beyond the range clamps, %d", v) << 5000 << 0 << v << 255.0f;
    }
    // Contrast comes first: a flat grey brightened halfway, not a brightened picture flattened.
    QTest::newRow("contrast then brightness") << 500 << -1000 << 30 << 191.25f;
    QTest::newRow("half brightness") << 500 << 0 << 55 << 155.0f;
    QTest::newRow("half darkness") << -500 << 0 << 200 << 100.0f;
    QTest::newRow("contrast +500 doubles") << 0 << 500 << 100 << 72.5f;
    QTest::newRow("contrast -500 halves") << 0 << -500 << 27 << 77.25f;
}

void TstDither::adjustedLevelEndPoints()
{
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(int, level);
    QFETCH(float, expected);
    QCOMPARE(adjusted_level(level, brightness, contrast), expected);
}

void TstDither::brightnessContrastEndPoints_data()
{
    QTest::addColumn<int>("method");
    for (int m = 0; m < kDitherMethodCount; ++m) QTest::addRow("method %d", m) << m;
}

void TstDither::brightnessContrastEndPoints()
{
    QFETCH(int, method);
    const QImage picture = busy_picture(40, 24);
    auto all = [](const QImage &img, QRgb c) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != c) return false;
        return true;
    };
    const DitherMethod m = DitherMethod(method);
    QVERIFY(all(reduce_to_console(picture, m, 1000, 0), console_rgb(15)));
    QVERIFY(all(reduce_to_console(picture, m, -1000, 0), console_rgb(0)));
    QVERIFY(all(reduce_to_console(picture, m, -1000, 1000), console_rgb(0)));
    QVERIFY(all(reduce_to_console(picture, m, 1000, -1000), console_rgb(15)));
    // Full contrast leaves only the eight corner colours, which every method keeps as they are.
    const QImage threshold = adjust_brightness_contrast(picture, 0, 1000);
    QVERIFY(only_console_colors(threshold));
    QCOMPARE(reduce_to_console(picture, m, 0, 1000), threshold);
    // No contrast at all: one flat grey, which diffusion spreads as dark grey with a few
    // lighter pixels; nothing but greys.
    const QString flat = grey_letters(reduce_to_console(picture, m, 0, -1000));
    QVERIFY2(!flat.contains(QLatin1Char('?')), qPrintable(flat));
}

void TstDither::nearestAndOrdered()
{
    // Nearest: each pixel on its own, the console colour that looks closest.
    QImage img(4, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(10, 10, 10));     // -> black
    img.setPixel(1, 0, qRgb(140, 130, 120));  // -> dark grey
    img.setPixel(2, 0, qRgb(250, 20, 20));    // -> light red
    img.setPixel(3, 0, qRgb(20, 20, 140));    // -> blue
    const QImage near = reduce_to_console(img, DitherMethod::Nearest);
    QCOMPARE(console_color_of_rgb(near.pixel(0, 0)), 0);
    QCOMPARE(console_color_of_rgb(near.pixel(1, 0)), 8);
    QCOMPARE(console_color_of_rgb(near.pixel(2, 0)), 12);
    QCOMPARE(console_color_of_rgb(near.pixel(3, 0)), 1);

    // Ordered: a flat grey halfway (in CIELAB lightness) between light grey and white becomes a
    // pattern that repeats every 8 pixels both ways, about half and half.
    const QImage flat = reduce_to_console(grey_picture(repeat_row(QList<int>(32, 222), 32)), DitherMethod::Ordered);
    int white = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int c = console_color_of_rgb(flat.pixel(x, y));
            QVERIFY(c == 7 || c == 15);
            QCOMPARE(flat.pixel(x, y), flat.pixel(x % 8, y % 8));
            white += c == 15;
        }
    QVERIFY2(white >= 32 * 32 * 2 / 5 && white <= 32 * 32 * 3 / 5, qPrintable(QString::number(white)));
    // Neighbours differ: no two rows of the tile alike.
    QVERIFY(flat.copy(0, 0, 8, 1) != flat.copy(0, 1, 8, 1));
}

// Colours that linear light puts next to the wrong console colour: a mid grey is nearer black
// in light, but looks like dark grey.
void TstDither::nearestLooksClosest_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<int>("expected");
    QTest::newRow("grey 85 is dark grey, not black") << qRgb(85, 85, 85) << 8;
    QTest::newRow("grey 40 is black") << qRgb(40, 40, 40) << 0;
    QTest::newRow("dark blue is blue") << qRgb(0, 0, 100) << 1;
    QTest::newRow("olive is brown") << qRgb(110, 110, 20) << 6;
}

void TstDither::nearestLooksClosest()
{
    QFETCH(QRgb, colour);
    QFETCH(int, expected);
    QImage img(1, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, colour);
    QCOMPARE(console_color_of_rgb(reduce_to_console(img, DitherMethod::Nearest).pixel(0, 0)), expected);
}

void TstDither::transparentIsBlack()
{
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 255, 255, 0));
    img.setPixel(1, 0, qRgba(255, 255, 255, 255));
    const QImage out = reduce_to_console(img, DitherMethod::Nearest);
    QCOMPARE(out.pixel(0, 0), console_rgb(0));
    QCOMPARE(out.pixel(1, 0), console_rgb(15));
}

// With paired cells no method leaves two different bright colours in one cell; without, the
// same pictures do have such cells (the fault the option is there for).
void TstDither::pairedCells_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("freeConflicts");   // whether the free reduction has conflicts
    // Light red over light green, a stripe per row: every cell asks for two bright colours.
    QImage stripes(16, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) stripes.setPixel(x, y, y & 1 ? qRgb(40, 250, 40) : qRgb(250, 40, 40));
    // A flat pale yellow: diffusion mixes yellow and white (both bright).
    QImage flat(16, 8, QImage::Format_RGB32);
    flat.fill(qRgb(255, 255, 200));
    for (int m = 0; m < kDitherMethodCount; ++m) {
        QTest::addRow("method %d stripes", m) << m << stripes << true;
        QTest::addRow("method %d busy", m) << m << busy_picture(80, 48) << true;
        const bool mixes = m != int(DitherMethod::Nearest) && m != int(DitherMethod::Ordered);
        QTest::addRow("method %d pale yellow", m) << m << flat << mixes;
    }
}

void TstDither::pairedCells()
{
    QFETCH(int, method);
    QFETCH(QImage, picture);
    QFETCH(bool, freeConflicts);
    const QImage free = reduce_to_console(picture, DitherMethod(method));
    QCOMPARE(paired_conflicts(free) > 0, freeConflicts);
    const QImage paired = reduce_to_console(picture, DitherMethod(method), 0, 0, CellPairing::Paired);
    QVERIFY(only_console_colors(paired));
    QCOMPARE(paired_conflicts(paired), 0);
}

// One cell worked out by hand: the upper pixel keeps its bright colour, the lower one takes the
// closest colour the cell can show beside it; a bright pair of one colour stays as it is.
void TstDither::brightPairKept_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QRgb>("upper");
    QTest::addColumn<QRgb>("lower");
    QTest::addColumn<int>("expectedUpper");
    QTest::addColumn<int>("expectedLower");
    const int nearest = int(DitherMethod::Nearest), floyd = int(DitherMethod::FloydSteinberg), best = int(DitherMethod::Best);
    for (int m : {nearest, floyd, best}) {
        QTest::addRow("method %d: white over white", m) << m << qRgb(255, 255, 255) << qRgb(255, 255, 255) << 15 << 15;
        QTest::addRow("method %d: red over light green", m) << m << qRgb(128, 0, 0) << qRgb(0, 255, 0) << 4 << 10;
    }
    // The lower pixel gives way: green is the closest of the colours light red allows, by
    // CIELAB and in light.
    QTest::newRow("nearest: light red over light green") << nearest << qRgb(255, 0, 0) << qRgb(0, 255, 0) << 12 << 2;
    QTest::newRow("floyd: light red over light green") << floyd << qRgb(255, 0, 0) << qRgb(0, 255, 0) << 12 << 2;
    // Yellow under white: brown by CIELAB (the hue), light grey in light (the amount of light).
    QTest::newRow("nearest: white over yellow") << nearest << qRgb(255, 255, 255) << qRgb(255, 255, 0) << 15 << 6;
    QTest::newRow("floyd: white over yellow") << floyd << qRgb(255, 255, 255) << qRgb(255, 255, 0) << 15 << 7;
    // Best weighs both pixels at once as the eye sees the pair: the white stays, and yellow
    // gives way to white, its lightness and the closest by CIEDE2000 (30.5, light grey 32.9),
    // rather than brown (its hue, 34.4).
    QTest::newRow("best: white over yellow") << best << qRgb(255, 255, 255) << qRgb(255, 255, 0) << 15 << 15;
}

void TstDither::brightPairKept()
{
    QFETCH(int, method);
    QFETCH(QRgb, upper);
    QFETCH(QRgb, lower);
    QFETCH(int, expectedUpper);
    QFETCH(int, expectedLower);
    QImage img(1, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, upper);
    img.setPixel(0, 1, lower);
    const QImage out = reduce_to_console(img, DitherMethod(method), 0, 0, CellPairing::Paired);
    QCOMPARE(console_color_of_rgb(out.pixel(0, 0)), expectedUpper);
    QCOMPARE(console_color_of_rgb(out.pixel(0, 1)), expectedLower);
}

// Best on flat fields: a console colour stays; a grey between black and dark grey becomes a
// mix of the two whose share of dark grey matches the light of the grey (which the blurred
// error asks for), spread out rather than in clumps. The same with the settings the quality
// benchmark compares (a second distance judged in all channels, another diffusion to start
// from): they change where the dots go, not what the search keeps.
void TstDither::bestFlatField_data()
{
    QTest::addColumn<bool>("paired");
    QTest::addColumn<float>("secondPpd");
    QTest::addColumn<int>("start");
    const int floyd = int(DitherMethod::FloydSteinberg), stucki = int(DitherMethod::Stucki);
    QTest::newRow("free") << false << 0.0f << floyd;
    QTest::newRow("paired") << true << 0.0f << floyd;
    QTest::newRow("paired, also judged at 5") << true << 5.0f << floyd;
    QTest::newRow("paired, from Stucki") << true << 0.0f << stucki;
}

void TstDither::bestFlatField()
{
    QFETCH(bool, paired);
    QFETCH(float, secondPpd);
    QFETCH(int, start);
    const CellPairing pairing = paired ? CellPairing::Paired : CellPairing::Free;
    DitherTuning t;
    t.bestSecondPixelsPerDegree = secondPpd;
    t.bestSecondWeight = secondPpd > 0 ? 1.0f : 0.0f;
    t.bestStart = start;
    QImage cyan(24, 16, QImage::Format_RGB32);
    cyan.fill(console_rgb(11));
    QCOMPARE(reduce_to_console(cyan, DitherMethod::Best, 0, 0, pairing, t), cyan);

    // Level 64 is 0.0513 in light, dark grey (128) 0.2159: a share of 0.238.
    const QImage out = reduce_to_console(grey_picture(repeat_row(QList<int>(24, 64), 16)), DitherMethod::Best, 0, 0, pairing, t);
    const QString letters = grey_letters(out);
    QVERIFY2(!letters.contains(QLatin1Char('?')) && !letters.contains(QLatin1Char('L')) && !letters.contains(QLatin1Char('W')),
             qPrintable(letters));
    const double share = double(letters.count(QLatin1Char('D'))) / (24 * 16);
    QVERIFY2(std::abs(share - 0.238) < 0.03, qPrintable(QString::number(share)));
    // No 2 x 2 block of dark grey.
    for (int y = 0; y + 1 < 16; ++y)
        for (int x = 0; x + 1 < 24; ++x) {
            const QRgb d = console_rgb(8);
            QVERIFY2(!(out.pixel(x, y) == d && out.pixel(x + 1, y) == d && out.pixel(x, y + 1) == d && out.pixel(x + 1, y + 1) == d),
                     qPrintable(letters));
        }
}

// A ramp from blue to light blue: Best uses only those two (and now and then black beside light
// blue, which looks the same from afar), the light rises from group to group of four columns,
// and the whole keeps the ramp's light. (Near its ends Best leaves the ramp flat rather than
// sprinkle a few far lighter or darker pixels, which the eye sees from near; so the light of
// single groups is not held to the ramp.)
void TstDither::bestTwoColourRamp()
{
    QImage ramp(32, 8, QImage::Format_RGB32);
    auto lin = [](double u) { return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4); };
    auto enc = [](double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; };
    const double lo = lin(128 / 255.0), hi = 1.0;
    for (int x = 0; x < 32; ++x) {
        const double share = (x + 0.5) / 32.0;
        const int level = int(std::lround(255 * enc(lo + share * (hi - lo))));
        for (int y = 0; y < 8; ++y) ramp.setPixel(x, y, qRgb(0, 0, level));
    }
    for (CellPairing pairing : {CellPairing::Free, CellPairing::Paired}) {
        const QImage out = reduce_to_console(ramp, DitherMethod::Best, 0, 0, pairing);
        int others = 0;
        double previous = 0, total = 0;
        for (int g = 0; g < 8; ++g) {
            double light = 0;   // blue channel, in light
            for (int x = g * 4; x < g * 4 + 4; ++x)
                for (int y = 0; y < 8; ++y) {
                    const int c = console_color_of_rgb(out.pixel(x, y));
                    QVERIFY2(c == 0 || c == 1 || c == 9, qPrintable(QString::number(c)));
                    others += c == 0;
                    light += lin(qBlue(out.pixel(x, y)) / 255.0) / 32.0;
                }
            QVERIFY2(light >= previous - 0.02, qPrintable(QStringLiteral("group %1: %2 after %3").arg(g).arg(light).arg(previous)));
            previous = light;
            total += light / 8;
        }
        const double expected = (lo + hi) / 2;
        QVERIFY2(std::abs(total - expected) <= 0.04, qPrintable(QStringLiteral("%1, not %2").arg(total).arg(expected)));
        QVERIFY2(others <= 32 * 8 / 10, qPrintable(QString::number(others)));
    }
}

// Areas where Best used to trade the colour of the whole area for less noise, lightly textured:
// a light-blue sky went dark cyan and grey (its mean 22 CIEDE2000 off, Floyd-Steinberg's 0.4),
// a navy night sky black with a few red and navy dots (18 off; Floyd-Steinberg's 0.8). The sky
// must keep its mean colour (in light). The night sky lost its light for longer (10 off, then 6):
// each dot on black is a large difference, and a search on squared differences would rather
// darken the whole area a little than keep sparse dots; counting large differences in
// proportion, as the eye's mean does, brought it to 1.8. The light sky (2.3 off) and a light
// wood table (3.8 off) still lost chroma to grey clumps while CIEDE2000's weights were taken at
// the source colour, where a step to a colour of high chroma looks larger than CIEDE2000 finds
// it; taken at the two colours' mean, 1.1 and 2.0.
void TstDither::bestKeepsMeanColour_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("limit");
    QTest::newRow("light-blue sky") << QColor(79, 117, 185) << 1.7;
    QTest::newRow("navy night sky") << QColor(28, 40, 63) << 3.0;
    QTest::newRow("light wood table") << QColor(204, 147, 104) << 2.9;
}

void TstDither::bestKeepsMeanColour()
{
    QFETCH(QColor, colour);
    QFETCH(double, limit);
    QImage area(48, 32, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> texture(-12, 12);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const int t = texture(random);
            area.setPixel(x, y, qRgb(std::clamp(colour.red() + t, 0, 255), std::clamp(colour.green() + t, 0, 255),
                                     std::clamp(colour.blue() + t, 0, 255)));
        }
    auto mean_lab = [](const QImage &img) {
        const auto &lin = linear_of_srgb8();
        double sum[3] = {};
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                sum[0] += lin[size_t(qRed(p))];
                sum[1] += lin[size_t(qGreen(p))];
                sum[2] += lin[size_t(qBlue(p))];
            }
        const double n = double(img.width()) * img.height();
        return lab_of_linear(sum[0] / n, sum[1] / n, sum[2] / n);
    };
    const Lab source = mean_lab(area);
    const double off = ciede2000(source, mean_lab(reduce_to_console(area, DitherMethod::Best, 0, 0, CellPairing::Paired)));
    QVERIFY2(off <= limit, qPrintable(QString::number(off)));
}

namespace {

DitherTuning aimed_at(DisplayPaletteId palette)
{
    DitherTuning t;
    t.palette = palette;
    return t;
}

} // namespace

// A console screen stays as it is whatever palette the reduction aims at: its pixels are taken
// as the palette shows them.
void TstDither::consoleScreenInEveryPalette_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("palette");
    for (const DisplayPalette &p : kDisplayPalettes)
        for (const DitherMethodInfo &m : kDitherMethods)
            QTest::addRow("%s, %s", p.name, m.cliName) << int(m.method) << int(p.id);
}

void TstDither::consoleScreenInEveryPalette()
{
    QFETCH(int, method);
    QFETCH(int, palette);
    const DitherTuning t = aimed_at(DisplayPaletteId(palette));
    std::mt19937 rng(5);
    QImage noise(80, 48, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, console_rgb(int(rng() % 16)));
    QCOMPARE(reduce_to_console(noise, DitherMethod(method), 0, 0, CellPairing::Free, t), noise);
    QImage blocks(80, 48, QImage::Format_RGB32);
    for (int y = 0; y < blocks.height(); ++y)
        for (int x = 0; x < blocks.width(); ++x) blocks.setPixel(x, y, console_rgb((x / 10 + y / 12 * 8) % 16));
    QCOMPARE(reduce_to_console(blocks, DitherMethod(method), 0, 0, CellPairing::Free, t), blocks);
    QCOMPARE(reduce_to_console(blocks, DitherMethod(method), 0, 0, CellPairing::Paired, t), blocks);
}

// A field of a colour exactly as the palette shows console colour n becomes n everywhere, by
// every method (VGA's brown AA5500 is brown, not the red the Windows colours would make it).
void TstDither::paletteColoursStay_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("palette");
    for (const DisplayPalette &p : kDisplayPalettes)
        for (const DitherMethodInfo &m : kDitherMethods)
            QTest::addRow("%s, %s", p.name, m.cliName) << int(m.method) << int(p.id);
}

void TstDither::paletteColoursStay()
{
    QFETCH(int, method);
    QFETCH(int, palette);
    const DisplayPaletteId id = DisplayPaletteId(palette);
    for (int n = 0; n < 16; ++n) {
        QImage field(24, 12, QImage::Format_RGB32);
        field.fill(display_rgb(n, id));
        field.setPixel(0, 0, qRgb(1, 2, 3));   // no console screen: matched as a picture
        const QImage out = reduce_to_console(field, DitherMethod(method), 0, 0, CellPairing::Free, aimed_at(id));
        for (int y = 0; y < field.height(); ++y)
            for (int x = 0; x < field.width(); ++x)
                if (x > 2 || y > 2)
                    QVERIFY2(out.pixel(x, y) == console_rgb(n),
                             qPrintable(QStringLiteral("colour %1 at %2,%3 became %4").arg(n).arg(x).arg(y).arg(console_color_of_rgb(out.pixel(x, y)))));
    }
}

// What the reduction is for: the result as the palette shows it looks like the picture. Seen
// from a little way off (4 x 4 blocks averaged in light), a reduction aimed at the palette is
// closer to the picture than one aimed at the Windows colours and shown in the palette.
void TstDither::aimsAtThePalette_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("palette");
    for (const DisplayPalette &p : kDisplayPalettes)
        if (p.id != DisplayPaletteId::Windows)
            for (DitherMethod m : {DitherMethod::FloydSteinberg, DitherMethod::Stucki, DitherMethod::JarvisJudiceNinke, DitherMethod::Best})
                QTest::addRow("%s, %s", p.name, kDitherMethods[int(m)].cliName) << int(m) << int(p.id);
}

void TstDither::aimsAtThePalette()
{
    QFETCH(int, method);
    QFETCH(int, palette);
    const DisplayPaletteId id = DisplayPaletteId(palette);
    const QImage picture = busy_picture(80, 48);
    const auto &lin = linear_of_srgb8();
    auto off = [&](const QImage &reduced) {
        const QImage seen = shown_image(reduced, id);
        double sum = 0;
        for (int by = 0; by < 48; by += 4)
            for (int bx = 0; bx < 80; bx += 4) {
                double d[3] = {};
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x) {
                        const QRgb a = seen.pixel(x, y), b = picture.pixel(x, y);
                        d[0] += lin[size_t(qRed(a))] - lin[size_t(qRed(b))];
                        d[1] += lin[size_t(qGreen(a))] - lin[size_t(qGreen(b))];
                        d[2] += lin[size_t(qBlue(a))] - lin[size_t(qBlue(b))];
                    }
                sum += (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 256;
            }
        return sum;
    };
    const double aimed = off(reduce_to_console(picture, DitherMethod(method), 0, 0, CellPairing::Paired, aimed_at(id)));
    const double notAimed = off(reduce_to_console(picture, DitherMethod(method), 0, 0, CellPairing::Paired));
    QVERIFY2(aimed < 0.5 * notAimed, qPrintable(QStringLiteral("%1 against %2").arg(aimed).arg(notAimed)));
}

// Diffusion starts as if the picture went on past its edges: in a flat field the first two
// and the last two rows and columns carry as many dots (pixels other than the field's most
// common colour) as the inside, within a quarter, by every diffusion method and Best, dark
// fields and light. (Started from no error, the first row of a navy field had no dot at all.)
// Some textures are not even from one pair of rows to the next: Stevenson-Arce's, Stucki's,
// Jarvis's and Best's repeat every three or four rows, with rows of 50 dots beside rows of one,
// so that a band of two rows is as full as the inside only by chance of where the pattern
// stands. For those the bands are four rows and columns wide.
void TstDither::edgesCarryTheirDots_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("paired");
    const std::pair<const char *, QColor> fields[] = {
        {"navy", QColor(20, 30, 60)},        {"dark grey", QColor(64, 64, 64)},  {"dark red", QColor(90, 25, 20)},
        {"mid grey", QColor(150, 150, 150)}, {"light sky", QColor(170, 200, 235)}, {"pale yellow", QColor(235, 225, 160)},
    };
    for (const auto &[name, colour] : fields)
        for (const DitherMethodInfo &m : kDitherMethods) {
            if (m.method == DitherMethod::Nearest || m.method == DitherMethod::Ordered) continue;   // nothing carried
            for (bool paired : {false, true})
                QTest::addRow("%s, %s%s", name, m.cliName, paired ? ", paired" : "") << int(m.method) << colour << paired;
        }
}

void TstDither::edgesCarryTheirDots()
{
    QFETCH(int, method);
    QFETCH(QColor, colour);
    QFETCH(bool, paired);
    const int w = 80, h = 48;
    QImage field(w, h, QImage::Format_RGB32);
    field.fill(colour.rgb());
    const QImage out = reduce_to_console(field, DitherMethod(method), 0, 0, paired ? CellPairing::Paired : CellPairing::Free);
    int count[16] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ++count[console_color_of_rgb(out.pixel(x, y))];
    const QRgb common = console_rgb(int(std::max_element(count, count + 16) - count));
    auto density = [&](int x0, int y0, int x1, int y1) {
        int dots = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) dots += out.pixel(x, y) != common;
        return double(dots) / ((x1 - x0) * (y1 - y0));
    };
    const DitherMethod m = DitherMethod(method);
    const int b = m == DitherMethod::FloydSteinberg || m == DitherMethod::Burkes || m == DitherMethod::Sierra ? 2 : 4;
    const double inside = density(b, b, w - b, h - b);
    QVERIFY2(inside > 0.05, qPrintable(QString::number(inside)));
    const std::pair<const char *, double> edges[] = {
        {"top", density(0, 0, w, b)},        {"bottom", density(0, h - b, w, h)},
        {"left", density(0, 0, b, h)},       {"right", density(w - b, 0, w, h)},
    };
    for (const auto &[edge, d] : edges)
        QVERIFY2(std::abs(d - inside) <= 0.25 * inside,
                 qPrintable(QStringLiteral("%1 %2: %3 dots a pixel, inside %4").arg(QLatin1String(edge)).arg(b).arg(d).arg(inside)));
}

// Where the source is smooth, Floyd-Steinberg's texture is even; Best may move its dots but
// brings in no clump (a 2 x 2 block of one colour) of a colour of which Floyd-Steinberg has
// none: once it scattered dark-grey blocks over a smooth light sky and magenta and teal ones
// over a navy-to-sky-blue ramp, which the eye sees at once although the blurred difference
// preferred them.
void TstDither::bestBringsNoClumpsToSmoothAreas_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("palette");
    QTest::addColumn<bool>("paired");
    QImage sky(80, 48, QImage::Format_RGB32), ramp(80, 48, QImage::Format_RGB32);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> grain(-2, 2);
    auto lerp = [](int a, int b, double t) { return int(std::lround(a + (b - a) * t)); };
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x) {
            const double t = y / 47.0, u = x / 79.0;
            const int g = grain(rng);
            sky.setPixel(x, y, qRgb(lerp(150, 205, t) + g, lerp(185, 222, t) + g, lerp(225, 242, t) + g));
            ramp.setPixel(x, y, qRgb(lerp(18, 120, u), lerp(28, 180, u), lerp(70, 235, u)));
        }
    for (const DisplayPaletteId p : {DisplayPaletteId::Windows, DisplayPaletteId::Vga})
        for (bool paired : {false, true}) {
            const char *name = display_palette(p).name;
            QTest::addRow("light sky, %s%s", name, paired ? ", paired" : "") << sky << int(p) << paired;
            QTest::addRow("navy to sky blue, %s%s", name, paired ? ", paired" : "") << ramp << int(p) << paired;
        }
}

void TstDither::bestBringsNoClumpsToSmoothAreas()
{
    QFETCH(QImage, picture);
    QFETCH(int, palette);
    QFETCH(bool, paired);
    const CellPairing pairing = paired ? CellPairing::Paired : CellPairing::Free;
    const DitherTuning t = aimed_at(DisplayPaletteId(palette));
    auto clumps = [](const QImage &img) {
        std::array<int, 16> n{};
        for (int y = 0; y + 1 < img.height(); ++y)
            for (int x = 0; x + 1 < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                if (img.pixel(x + 1, y) == c && img.pixel(x, y + 1) == c && img.pixel(x + 1, y + 1) == c)
                    ++n[size_t(console_color_of_rgb(c))];
            }
        return n;
    };
    const auto floyd = clumps(reduce_to_console(picture, DitherMethod::FloydSteinberg, 0, 0, pairing, t));
    const auto best = clumps(reduce_to_console(picture, DitherMethod::Best, 0, 0, pairing, t));
    for (int c = 0; c < 16; ++c)
        if (floyd[size_t(c)] == 0)
            QVERIFY2(best[size_t(c)] == 0, qPrintable(QStringLiteral("%1 blocks of colour %2, none in Floyd-Steinberg's").arg(best[size_t(c)]).arg(c)));
}

// A black shape on white with soft grey edges (a silhouette): the edges are busy, so Best may
// take colours there that the diffusions did not put near, but only greys: red and cyan dots
// side by side mix to grey from afar and so lower the blurred difference, yet from near they
// are a coloured fringe round the shape. Best has no more coloured pixels than Floyd-Steinberg.
void TstDither::bestAddsNoFringesToGreyEdges_data()
{
    QTest::addColumn<int>("palette");
    QTest::addColumn<bool>("paired");
    for (const DisplayPaletteId p : {DisplayPaletteId::Windows, DisplayPaletteId::Vga})
        for (bool paired : {false, true})
            QTest::addRow("%s%s", display_palette(p).name, paired ? ", paired" : "") << int(p) << paired;
}

void TstDither::bestAddsNoFringesToGreyEdges()
{
    QFETCH(int, palette);
    QFETCH(bool, paired);
    const CellPairing pairing = paired ? CellPairing::Paired : CellPairing::Free;
    const DitherTuning t = aimed_at(DisplayPaletteId(palette));
    // Drawn at 4 x and scaled down: every edge pixel a grey of its own.
    QImage big(320, 192, QImage::Format_RGB32);
    big.fill(Qt::white);
    {
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(60, 40, 190, 70));
        p.drawEllipse(QRectF(220, 20, 60, 40));
        for (int leg = 0; leg < 4; ++leg) p.drawRect(QRectF(80 + leg * 45 + leg % 2 * 7, 100, 9, 80));
    }
    const QImage picture = big.scaled(80, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto coloured = [](const QImage &img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const int c = console_color_of_rgb(img.pixel(x, y));
                n += c != 0 && c != 7 && c != 8 && c != 15;
            }
        return n;
    };
    const int floyd = coloured(reduce_to_console(picture, DitherMethod::FloydSteinberg, 0, 0, pairing, t));
    const int best = coloured(reduce_to_console(picture, DitherMethod::Best, 0, 0, pairing, t));
    QVERIFY2(best <= floyd, qPrintable(QStringLiteral("%1 coloured pixels, Floyd-Steinberg %2").arg(best).arg(floyd)));
}

QTEST_GUILESS_MAIN(TstDither)
#include "tst_dither.moc"
