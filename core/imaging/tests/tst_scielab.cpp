// SPDX-License-Identifier: MIT
// The colour difference and the S-CIELAB measure built on it: CIEDE2000 against the published
// test pairs, and the measure on pictures whose answer is known without it.
#include "core/imaging/colorspace.h"
#include "core/imaging/scielab.h"

#include <QtTest>
#include <cmath>

using namespace kpx;

namespace {

// The default size matches that of checkerboard(), so the two pictures can be compared pixel
// against pixel without passing dimensions.
QImage flat(QRgb c, int w = 24, int h = 16)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// The parity of x + y picks the colour, so (0, 0) gets a and (1, 0) gets b. With the default 24 by
// 16, both colours fill 192 pixels, which makes their plain average the true mean of the picture;
// an odd width and height would give a one pixel more.
QImage checkerboard(QRgb a, QRgb b, int w = 24, int h = 16)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, (x + y) % 2 ? b : a);
    return img;
}

// Takes 8-bit channels to Lab by way of the linear-light table, which is indexed by channel value.
// Alpha is ignored.
Lab lab_of_rgb(QRgb c)
{
    const auto &lin = linear_of_srgb8();
    return lab_of_linear(lin[size_t(qRed(c))], lin[size_t(qGreen(c))], lin[size_t(qBlue(c))]);
}

} // namespace

// Qt Test runs the private slots as tests, and calls a slot whose name ends in _data first to fill
// the table for its namesake, which then runs once per row. Only transfer() has no table. Column
// names and types in a _data slot must agree with the QFETCH lines of its test, because they are
// matched at run time and not by the compiler.
class TstScielab : public QObject {
    Q_OBJECT
private slots:
    void ciede2000Pairs_data();
    void ciede2000Pairs();
    void transfer();
    void identicalIsZero_data();
    void identicalIsZero();
    void flatFields_data();
    void flatFields();
    void checkerboardMixesFromFar_data();
    void checkerboardMixesFromFar();
};

// Sharma, Wu and Dalal (2005), "The CIEDE2000 color-difference formula: implementation notes,
// supplementary test data, and mathematical observations": pairs near the hue discontinuities,
// the mean-hue cases and the blue region where the rotation term acts.
void TstScielab::ciede2000Pairs_data()
{
    QTest::addColumn<QList<double>>("pair");   // L1 a1 b1 L2 a2 b2
    QTest::addColumn<double>("expected");
    const struct {
        double v[6], dE;
    } pairs[] = {
        {{50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485}, 2.0425},
        {{50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485}, 2.8615},
        {{50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485}, 3.4412},
        {{50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000}, 2.3669},
        {{50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000}, 2.3669},
        {{50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009}, 7.1792},
        {{50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010}, 7.1792},
        {{50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011}, 7.2195},
        {{50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012}, 7.2195},
        {{50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900}, 4.8045},
        {{50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900}, 4.8045},
        {{50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900}, 4.7461},
        {{50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000}, 4.3065},
        {{50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000}, 27.1492},
        {{50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000}, 22.8977},
        {{50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000}, 31.9030},
        {{50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000}, 19.4535},
        {{50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854}, 1.0000},
        {{50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000}, 1.0000},
        {{50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757}, 1.0000},
        {{50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350}, 1.0000},
        {{60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387}, 1.2644},
        {{63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864}, 1.2630},
        {{61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620}, 1.8731},
        {{35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901}, 1.8645},
        {{22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619}, 2.0373},
        {{36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231}, 1.4146},
        {{90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447}, 1.4441},
        {{90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239}, 1.5381},
        {{6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286}, 0.6377},
        {{2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514}, 0.9082},
    };
    int n = 0;
    // The counter is raised before use, so rows run from "pair 1" in table order and a failure can
    // be traced to its line. The array is copied into a QList because the column was declared with
    // that type.
    for (const auto &p : pairs)
        QTest::addRow("pair %d", ++n) << QList<double>(std::begin(p.v), std::end(p.v)) << p.dE;
}

void TstScielab::ciede2000Pairs()
{
    QFETCH(QList<double>, pair);
    QFETCH(double, expected);
    const Lab p{pair[0], pair[1], pair[2]}, q{pair[3], pair[4], pair[5]};
    // The expected values have four decimals, so the tolerance is half a unit of the last one:
    // 2.0425 accepts results between 2.04245 and 2.04255. A failure prints six decimals to show
    // how far off the result is.
    QVERIFY2(std::abs(ciede2000(p, q) - expected) < 0.00005, qPrintable(QString::number(ciede2000(p, q), 'f', 6)));
    QVERIFY(std::abs(ciede2000(q, p) - expected) < 0.00005);   // symmetric
    // QCOMPARE on doubles uses a relative tolerance, which shrinks to nothing against 0.0, so
    // equal colours must give exactly zero.
    QCOMPARE(ciede2000(p, p), 0.0);
}

// The transfer function and the conversions at points known by heart.
void TstScielab::transfer()
{
    QCOMPARE(srgb8_of_linear(linear_of_srgb8()[128]), 128);
    // Every 8-bit code must survive the trip to linear light and back; an inverse that lands one
    // code off anywhere fails here.
    for (int v = 0; v < 256; ++v) QCOMPARE(srgb8_of_linear(linear_of_srgb8()[size_t(v)]), v);
    const Lab white = lab_of_linear(1, 1, 1);
    QVERIFY(std::abs(white.L - 100) < 1e-3 && std::abs(white.a) < 1e-3 && std::abs(white.b) < 1e-3);
    // Worked through: 119 / 255 is 0.467, which is about 0.184 in linear light, and 116 times its
    // cube root less 16 gives about 50.03.
    const Lab grey = lab_of_rgb(qRgb(119, 119, 119));   // about L* 50
    QVERIFY2(std::abs(grey.L - 50) < 0.5, qPrintable(QString::number(grey.L)));
    // Three different channel values, so that swapped channels or a transposed matrix can't cancel
    // out unnoticed, as they could with a grey.
    const auto rgb = linear_of_xyz(xyz_of_linear(0.2, 0.5, 0.8));
    QVERIFY(std::abs(rgb[0] - 0.2) < 1e-5 && std::abs(rgb[1] - 0.5) < 1e-5 && std::abs(rgb[2] - 0.8) < 1e-5);
    const Xyz back = xyz_of_opponent(opponent_of_xyz({0.3, 0.4, 0.5}));
    QVERIFY(std::abs(back.x - 0.3) < 1e-9 && std::abs(back.y - 0.4) < 1e-9 && std::abs(back.z - 0.5) < 1e-9);
}

void TstScielab::identicalIsZero_data()
{
    QTest::addColumn<double>("ppd");
    for (double ppd : {5.0, 10.0, 20.0}) QTest::addRow("%g ppd", ppd) << ppd;
}

void TstScielab::identicalIsZero()
{
    QFETCH(double, ppd);
    // The remainders keep the channels within 0 to 255 while making neighbours differ: x = 10, y =
    // 5 gives red 425 % 256 = 169, green 350 % 256 = 94 and blue 265 % 256 = 9. The odd sides also
    // give a size that the other pictures here don't have.
    QImage busy(31, 17, QImage::Format_RGB32);
    for (int y = 0; y < busy.height(); ++y)
        for (int x = 0; x < busy.width(); ++x) busy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y * 7) % 256, (y * 53) % 256));
    QCOMPARE(scielab_difference(busy, busy, ppd), 0.0);
}

// A flat field stays itself under every kernel (each sums to 1, the edges repeat), so two flat
// fields differ by the plain CIEDE2000 of their colours at every distance.
void TstScielab::flatFields_data()
{
    QTest::addColumn<QRgb>("a");
    QTest::addColumn<QRgb>("b");
    QTest::newRow("orange / brown") << qRgb(230, 120, 40) << qRgb(170, 85, 0);
    QTest::newRow("black / white") << qRgb(0, 0, 0) << qRgb(255, 255, 255);
    QTest::newRow("pink / skin") << qRgb(240, 170, 190) << qRgb(225, 180, 150);
    QTest::newRow("blue / dark blue") << qRgb(0, 0, 170) << qRgb(10, 20, 90);
}

void TstScielab::flatFields()
{
    QFETCH(QRgb, a);
    QFETCH(QRgb, b);
    // The reference goes through the same colour difference without any filtering, so a mismatch
    // points to the spatial part of the measure.
    const double plain = ciede2000(lab_of_rgb(a), lab_of_rgb(b));
    for (double ppd : {5.0, 10.0, 20.0}) {
        const double d = scielab_difference(flat(a), flat(b), ppd);
        // Filtering adds up many weighted samples, so a small rounding error is allowed here,
        // unlike for identical pictures.
        QVERIFY2(std::abs(d - plain) < 1e-6, qPrintable(QStringLiteral("%1 at %2, not %3").arg(d).arg(ppd).arg(plain)));
    }
}

// Two colours alternating pixel by pixel look like their mixture (the mean in light) from far
// away, and less so from near: the difference to the mixture falls with distance.
void TstScielab::checkerboardMixesFromFar_data()
{
    QTest::addColumn<QRgb>("a");
    QTest::addColumn<QRgb>("b");
    QTest::newRow("black / white") << qRgb(0, 0, 0) << qRgb(255, 255, 255);
    QTest::newRow("red / green") << qRgb(170, 0, 0) << qRgb(0, 170, 0);
    QTest::newRow("blue / yellow") << qRgb(0, 0, 170) << qRgb(255, 255, 85);
}

void TstScielab::checkerboardMixesFromFar()
{
    QFETCH(QRgb, a);
    QFETCH(QRgb, b);
    const auto &lin = linear_of_srgb8();
    // Averages in linear light and then encodes, because light is what adds up in the eye. Black
    // and white mix to 0.5, which encodes to about 188; averaging the codes would give 128, a
    // visibly darker grey.
    auto mix = [&](int u, int v) { return srgb8_of_linear((lin[size_t(u)] + lin[size_t(v)]) / 2); };
    const QImage mean = flat(qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b))));
    const QImage board = checkerboard(a, b);
    // The third argument grows with viewing distance: 5 is the near view and 20 the far one.
    const double near = scielab_difference(mean, board, 5), middle = scielab_difference(mean, board, 10),
                 far = scielab_difference(mean, board, 20);
    // Both steps must fall strictly, so a measure that ignores distance fails even if its values
    // are small.
    QVERIFY2(near > middle && middle > far, qPrintable(QStringLiteral("%1 %2 %3").arg(near).arg(middle).arg(far)));
    // The bound scales with the contrast of the pair: black and white differ by 100, so the far
    // value must stay below 25.
    QVERIFY2(far < 0.25 * ciede2000(lab_of_rgb(a), lab_of_rgb(b)), qPrintable(QString::number(far)));
}

// QImage needs no window system, so the test runs with a main that starts no GUI application and
// works on machines without a display.
QTEST_GUILESS_MAIN(TstScielab)
#include "tst_scielab.moc"
