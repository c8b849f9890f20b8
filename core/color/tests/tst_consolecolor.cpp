// SPDX-License-Identifier: MIT
#include "core/color/consolecolor.h"

#include <QtTest>

using namespace kpx;

// Checks how pixels map to the 16 console colours, how two colours share one cell, and the text of
// the colour codes. Pixel values hold blue in the high byte and red in the low one, while the rgb
// functions take the other form, so classification() goes through both and expects the same
// number. Each _data slot fills a table, and Qt Test runs the slot of the same name once per row,
// which reads the columns back with QFETCH. The slots share no state.
class TestConsoleColor : public QObject {
    Q_OBJECT
private slots:
    void classification_data();
    void classification();
    void everyTableColourRoundTrips();
    void pairCell_data();
    void pairCell();
    void downgrade();
    void textBuilders();
};

void TestConsoleColor::classification_data()
{
    QTest::addColumn<qint64>("pixel");
    QTest::addColumn<int>("color");
    QTest::newRow("black") << qint64(0x000000) << 0;
    QTest::newRow("blue is 0x800000") << qint64(0x800000) << 1;
    QTest::newRow("red is 0x000080") << qint64(0x000080) << 4;
    QTest::newRow("light grey") << qint64(0xC0C0C0) << 7;
    QTest::newRow("dark grey") << qint64(0x808080) << 8;
    QTest::newRow("light red") << qint64(0x0000FF) << 12;
    QTest::newRow("yellow") << qint64(0x00FFFF) << 14;
    QTest::newRow("white") << qint64(0xFFFFFF) << 15;
    // Matching is exact: one unit more red than light grey gives kInvalidColor, not the nearest
    // colour.
    QTest::newRow("one bit off") << qint64(0xC0C0C1) << kInvalidColor;
    // The low three bytes are light grey, so this row fails if the top byte is masked away.
    QTest::newRow("top byte set") << qint64(0x01C0C0C0) << kInvalidColor;
    QTest::newRow("outside the canvas") << qint64(-1) << kInvalidColor;
    QTest::newRow("levels of the table, wrong mix") << qint64(0xC00000) << kInvalidColor;
    QTest::newRow("grey 0x404040") << qint64(0x404040) << kInvalidColor;
}

void TestConsoleColor::classification()
{
    QFETCH(qint64, pixel);
    QFETCH(int, color);
    QCOMPARE(console_color_of(pixel), color);
    // Only 24-bit values are converted: the cast would turn -1 into 0xFFFFFFFF, which is no pixel.
    if (pixel >= 0 && pixel <= 0xFFFFFF)
        QCOMPARE(console_color_of_rgb(rgb_of(std::uint32_t(pixel))), color);
}

void TestConsoleColor::everyTableColourRoundTrips()
{
    // Every colour built only of the four table levels is either a table row or invalid,
    // and the 16 rows classify to themselves.
    const int levels[] = {0x00, 0x80, 0xC0, 0xFF};
    int valid = 0;
    for (int r : levels)
        for (int g : levels)
            for (int b : levels) {
                // Red is the low byte: r = 0x80 with g = b = 0 gives 0x000080, colour 4.
                const int n = console_color_of(r | (g << 8) | (b << 16));
                if (n != kInvalidColor) {
                    QCOMPARE(kConsoleColors[n].pixel, std::uint32_t(r | (g << 8) | (b << 16)));
                    ++valid;
                }
            }
    // The 64 pixels are all different and each valid one equals its row's pixel, so 16 hits mean
    // that every row was reached once.
    QCOMPARE(valid, 16);
    for (int n = 0; n < 16; ++n) QCOMPARE(console_color_of_rgb(console_rgb(n)), n);
}

void TestConsoleColor::pairCell_data()
{
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("lower");
    QTest::addColumn<QByteArray>("pcb");
    QTest::addColumn<int>("glyph");
    QTest::addColumn<bool>("downgraded");
    QTest::addColumn<QByteArray>("basicPcb"); // the BASIC variant's attribute in the same notation
    // A space shows only its background, so the foreground digit is free, and the variants differ
    // in it: F and 7.
    QTest::newRow("black over black") << 0 << 0 << QByteArray("@X0F") << 0x20 << false << QByteArray("@X07");
    QTest::newRow("white over white") << 15 << 15 << QByteArray("@X0F") << 0xDB << false << QByteArray("@X0F");
    QTest::newRow("red over light red") << 4 << 12 << QByteArray("@X4C") << 0xDC << false << QByteArray("@X4C");
    // The bright colour has to be the foreground, since backgrounds stop at 7. With 12 on top that
    // takes the upper half block 0xDF; the row before has 12 below and takes 0xDC.
    QTest::newRow("light red over red") << 12 << 4 << QByteArray("@X4C") << 0xDF << false << QByteArray("@X4C");
    // With two different bright colours one must give way: 8 becomes the background, as 7 when
    // paired and as 0 in BASIC, while 12 stays the foreground.
    QTest::newRow("dark grey over light red") << 8 << 12 << QByteArray("@X7C") << 0xDC << true << QByteArray("@X0C");
    QTest::newRow("light grey over dark grey") << 7 << 8 << QByteArray("@X78") << 0xDC << false << QByteArray("@X78");
    QTest::newRow("black over dark grey") << 0 << 8 << QByteArray("@X08") << 0xDC << false << QByteArray("@X08");
    QTest::newRow("both normal") << 1 << 2 << QByteArray("@X12") << 0xDC << false << QByteArray("@X12");
    QTest::newRow("yellow over white") << 14 << 15 << QByteArray("@X6F") << 0xDC << true << QByteArray("@X6F");
}

void TestConsoleColor::pairCell()
{
    QFETCH(int, upper);
    QFETCH(int, lower);
    QFETCH(QByteArray, pcb);
    QFETCH(int, glyph);
    QFETCH(bool, downgraded);
    QFETCH(QByteArray, basicPcb);
    const PairedCell cell = pair_cell(upper, lower, PairVariant::Paired);
    QCOMPARE(pcboard_code(cell.attribute), pcb);
    QCOMPARE(int(cell.glyph), glyph);
    QCOMPARE(cell.downgraded, downgraded);
    const PairedCell basic = pair_cell(upper, lower, PairVariant::Basic);
    QCOMPARE(pcboard_code(basic.attribute), basicPcb);
    QCOMPARE(int(basic.glyph), glyph);
    QVERIFY(cell.attribute.background <= 7 && basic.attribute.background <= 7);
}

void TestConsoleColor::downgrade()
{
    QCOMPARE(downgrade_color(8, PairVariant::Paired), 7);
    QCOMPARE(downgrade_color(8, PairVariant::Basic), 0);
    for (int n = 9; n < 16; ++n) {
        QCOMPARE(downgrade_color(n, PairVariant::Paired), n - 8);
        QCOMPARE(downgrade_color(n, PairVariant::Basic), n - 8);
    }
}

void TestConsoleColor::textBuilders()
{
    QCOMPARE(ansi_attribute_sequence({0, 15}), QByteArray::fromHex("1b5b313b33373b34306d"));
    // The braces hold background, then foreground: 14 is bright, hence "1", and its yellow is ANSI
    // 3, giving 33; background 4 is red, ANSI 1, giving 41.
    QCOMPARE(ansi_attribute_sequence({4, 14}), QByteArray("\x1b[1;33;41m"));
    QCOMPARE(ansi_attribute_sequence({3, 1}), QByteArray("\x1b[0;34;46m"));
    QCOMPARE(ansi_foreground_sequence(4), QByteArray::fromHex("1b5b303b33316d"));
    QCOMPARE(ansi_foreground_sequence(0), QByteArray("\x1b[0;30m"));
    QCOMPARE(ansi_foreground_sequence(15), QByteArray("\x1b[1;37m"));
    QCOMPARE(pcboard_code({4, 14}), QByteArray("@X4E"));
    QCOMPARE(pcboard_code({7, 10}), QByteArray("@X7A"));
}

QTEST_GUILESS_MAIN(TestConsoleColor)
#include "tst_consolecolor.moc"
