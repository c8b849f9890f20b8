// SPDX-License-Identifier: MIT
// The reduction on a full 80 x 48 canvas, per method: it runs on every change of a setting in
// the resample dialog, so dragging a scroll bar must never wait for it.
#include "core/imaging/dither.h"

#include <QtTest>

using namespace kpx;

class BenchDither : public QObject {
    Q_OBJECT
private slots:
    void reduce_data();
    void reduce();
};

// A busy 80 x 48 picture: smooth gradients in all three channels with some texture.
static QImage canvas_picture()
{
    QImage img(80, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x)
            img.setPixel(x, y, qRgb((x * 255) / 79, (y * 255) / 47, ((x * 7 + y * 13) * 5) % 256));
    return img;
}

void BenchDither::reduce_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<bool>("paired");
    for (int m = 0; m < kDitherMethodCount; ++m)
        QTest::newRow(kDitherMethods[m].cliName) << m << 0 << 0 << false;
    QTest::newRow("jarvis +250/-100") << int(DitherMethod::JarvisJudiceNinke) << 250 << -100 << false;
    // Paired cells; Best must stay under 100 ms for a canvas.
    QTest::newRow("floyd paired") << int(DitherMethod::FloydSteinberg) << 0 << 0 << true;
    QTest::newRow("best paired") << int(DitherMethod::Best) << 0 << 0 << true;
}

void BenchDither::reduce()
{
    QFETCH(int, method);
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(bool, paired);
    const QImage picture = canvas_picture();
    QImage out;
    QBENCHMARK {
        out = reduce_to_console(picture, DitherMethod(method), brightness, contrast,
                                paired ? CellPairing::Paired : CellPairing::Free);
    }
    QCOMPARE(out.size(), picture.size());
}

QTEST_GUILESS_MAIN(BenchDither)
#include "bench_dither.moc"
