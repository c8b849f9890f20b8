// SPDX-License-Identifier: MIT
#include "core/text/textstyles.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace kpx;

namespace {

// Checks styled text by drawing it on small images and comparing pixels exactly. Most tests
// describe a text with stamp(), render it with drawn() on a blank() surface, and compare it with a
// second drawing or with a model built from glyphPixels(). That model takes the plain style 0 as
// its base, so a fault there shows in the other styles too. The background must differ from the
// pass colours used, as covered pixels are found by their difference from it.
constexpr QRgb Background = 0xFF000080u;  // blue: none of the pass colours used below
constexpr QRgb Red = 0xFFFF0000u;
constexpr QRgb Yellow = 0xFFFFFF00u;

// Prefers one fixed family for similar results across machines, but may fall back to the
// application font, so the tests must not depend on exact glyph shapes.
QString fixtureFamily()
{
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("DejaVu Sans"))) return QStringLiteral("DejaVu Sans");
    return QGuiApplication::font().family();
}

QImage blank(int w = 80, int h = 48)
{
    // This format has no alpha of its own and pixel() reports it as 0xFF, so the colour constants
    // must carry 0xFF as well to compare equal.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Background);
    return img;
}

StyledText stamp(const QString &text, QPoint origin, int style, int size = 16)
{
    StyledText t;
    t.text = text;
    t.font = text_tool_font(fixtureFamily(), size, true, false);
    t.origin = origin;
    t.style = style;
    // The two button colours differ, so a pass painted with the wrong one shows in a comparison.
    t.left = Red;
    t.right = Yellow;
    return t;
}

// The surface is taken by value, so the caller's picture stays as it was. An error only logs a
// warning; the comparison that follows decides the test.
QImage drawn(const StyledText &t, QImage surface = blank())
{
    const QString err = draw_styled_text(surface, t);
    if (!err.isEmpty()) qWarning() << "unexpected" << err;
    return surface;
}

// The pixels the main text covers: style 0 on a blank surface.
QSet<QPoint> glyphPixels(const StyledText &t)
{
    StyledText plain = t;
    // Style 0 is a single pass without offset, so what differs from the background is the text
    // itself, in surface coordinates with the origin included.
    plain.style = 0;
    const QImage img = drawn(plain);
    QSet<QPoint> set;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != Background) set.insert(QPoint(x, y));
    return set;
}

} // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name without it.
class TstTextStyles : public QObject {
    Q_OBJECT
private slots:
    void passesInOrder_data();
    void passesInOrder();
    void reverseExchangesButtonColors();
    void outlineCorners();
    void textCellTopLeftAtOrigin();
    void clippedAtEdges_data();
    void clippedAtEdges();
    void farAwayOriginDrawsNothing();
    void emptyTextDrawsNothing();
    void styleWithoutRule_data();
    void styleWithoutRule();
    void onlyPassColoursArePainted();
};

// Each style against a model built from the glyph pixels: the passes are painted in the listed
// order, each the main text moved by its offset, later passes over earlier ones.
void TstTextStyles::passesInOrder_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("passes");   // colour letter and offset, in drawing order
    QTest::newRow("0 plain") << 0 << "L0,0";
    QTest::newRow("1 shadow") << 1 << "R1,1 L0,0";
    QTest::newRow("2 outline 4-way") << 2 << "R1,0 R-1,0 R0,1 R0,-1 L0,0";
    QTest::newRow("3 outline 8-way") << 3 << "R1,1 R-1,1 R1,-1 R-1,-1 R-1,0 R1,0 R0,-1 R0,1 L0,0";
    // The only row without L or R, which is why reverseExchangesButtonColors() treats style 4
    // apart.
    QTest::newRow("4 grey 3D") << 4 << "W0,-1 W-1,0 D0,1 D1,0 G0,0";
    QTest::newRow("5 3D") << 5 << "W0,-1 W-1,0 R0,1 R1,0 L0,0";
    QTest::newRow("6 inset") << 6 << "R-1,1 L0,0";
}

void TstTextStyles::passesInOrder()
{
    QFETCH(int, style);
    QFETCH(QString, passes);
    const StyledText t = stamp(QStringLiteral("Ab/x"), {10, 10}, style);
    const QSet<QPoint> glyphs = glyphPixels(t);
    // With hardly any glyph pixels, the model and the drawing would agree without proving much.
    QVERIFY2(glyphs.size() > 30, "the fixture font draws too few pixels to test with");

    QImage expected = blank();
    // Reads one letter and two single-digit offsets, each with an optional minus: "R-1,1" is the
    // right colour, one pixel left and one down.
    static const QRegularExpression re(QStringLiteral("([LRWDG])(-?\\d),(-?\\d)"));
    for (const QRegularExpressionMatch &m : re.globalMatch(passes)) {
        const QRgb color = m.captured(1) == u"L"   ? Red
                           : m.captured(1) == u"R" ? Yellow
                           : m.captured(1) == u"W" ? qRgb(255, 255, 255)
                           : m.captured(1) == u"D" ? qRgb(128, 128, 128)
                                                   : qRgb(192, 192, 192);
        const QPoint d(m.captured(2).toInt(), m.captured(3).toInt());
        // Passes are laid down whole, one after another, so a pixel covered twice keeps the later
        // colour: in style 1 the text hides the shadow wherever they meet. Offsets reach one pixel
        // past the glyphs, so the text must sit clear of the edges.
        for (const QPoint &p : glyphs) expected.setPixel(p + d, color);
    }
    const QImage got = drawn(t);
    QCOMPARE(got, expected);

    // Drawing starts from what is beneath every time: the same call twice gives the same picture.
    QCOMPARE(drawn(t, got), expected);
}

void TstTextStyles::reverseExchangesButtonColors()
{
    for (int style = 0; style <= kLastTextStyle; ++style) {
        StyledText reversed = stamp(QStringLiteral("Kq"), {20, 12}, style);
        reversed.reverse = true;
        StyledText swapped = stamp(QStringLiteral("Kq"), {20, 12}, style);
        std::swap(swapped.left, swapped.right);
        QCOMPARE(drawn(reversed), drawn(swapped));
        // Without this check, the comparison above would also hold if neither the flag nor the
        // colours had any effect.
        if (style != 4) QVERIFY(drawn(reversed) != drawn(stamp(QStringLiteral("Kq"), {20, 12}, style)));
    }
    // The grey style uses no button colour at all.
    StyledText grey = stamp(QStringLiteral("Kq"), {20, 12}, 4);
    const QImage plain = drawn(grey);
    grey.reverse = true;
    QCOMPARE(drawn(grey), plain);
    // New button colours must leave the picture unchanged too, which shows that style 4 reads
    // neither of them.
    grey.left = qRgb(0, 255, 0);
    grey.right = qRgb(0, 0, 0);
    QCOMPARE(drawn(grey), plain);
}

void TstTextStyles::outlineCorners()
{
    // Style 3 fills the diagonal corners of the outline that style 2 leaves alone.
    const QImage four = drawn(stamp(QStringLiteral("O"), {10, 10}, 2));
    const QImage eight = drawn(stamp(QStringLiteral("O"), {10, 10}, 3));
    int onlyEight = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x) {
            // The four offsets of style 2 are among the eight of style 3 and the text comes last
            // in both, so whatever style 2 paints must look the same here.
            if (four.pixel(x, y) != Background) QCOMPARE(eight.pixel(x, y), four.pixel(x, y));
            else if (eight.pixel(x, y) != Background) {
                QCOMPARE(eight.pixel(x, y), Yellow);
                ++onlyEight;
            }
        }
    // If both styles drew the same picture, the loop would find nothing wrong; at least one extra
    // pixel proves that the corners are filled.
    QVERIFY(onlyEight > 0);
}

void TstTextStyles::textCellTopLeftAtOrigin()
{
    // The origin is the top-left corner of the character cell, not the baseline.
    const StyledText t = stamp(QStringLiteral("Hg"), {10, 5}, 0);
    QImage probe(1, 1, QImage::Format_RGB32);
    // Font metrics follow the resolution of the device, so the probe takes that of the text. An
    // inch is 0.0254 m and the 0.5 rounds to the nearest whole: 96 dpi, for example, would give
    // 3780.
    probe.setDotsPerMeterX(int(kTextDpi / 0.0254 + 0.5));
    probe.setDotsPerMeterY(int(kTextDpi / 0.0254 + 0.5));
    const QFontMetrics fm(t.font, &probe);
    const QSet<QPoint> glyphs = glyphPixels(t);
    QVERIFY(!glyphs.isEmpty());
    // The start values lie outside the 80 by 48 surface, so the first glyph pixel replaces them
    // all.
    int top = 1000, bottom = -1, left = 1000;
    for (const QPoint &p : glyphs) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
        left = std::min(left, p.x());
    }
    // With the origin on the baseline, the H would rise above row 5 and fail here.
    QVERIFY2(top >= 5 && top < 5 + fm.ascent() / 2, qPrintable(QString::number(top)));
    // The tail of the g must fall below the baseline, at 5 plus the ascent, yet stay inside the
    // cell.
    QVERIFY2(bottom > 5 + fm.ascent() && bottom < 5 + fm.height(), qPrintable(QString::number(bottom)));
    // The slack around column 10 allows for the side bearing of the font.
    QVERIFY2(left >= 9 && left <= 13, qPrintable(QString::number(left)));
}

// Near and past the edges the result is the same drawing on a larger surface, cut to size:
// passes are clipped, never wrapped or moved inwards.
void TstTextStyles::clippedAtEdges_data()
{
    QTest::addColumn<QPoint>("origin");
    QTest::newRow("top-left corner") << QPoint(0, 0);
    QTest::newRow("one column off the left") << QPoint(-1, 5);
    QTest::newRow("half off the left") << QPoint(-6, 20);
    QTest::newRow("above the top") << QPoint(30, -4);
    QTest::newRow("bottom-right") << QPoint(70, 38);
    QTest::newRow("last column") << QPoint(79, 9);
}

void TstTextStyles::clippedAtEdges()
{
    QFETCH(QPoint, origin);
    const int k = 40;
    for (int style = 0; style <= kLastTextStyle; ++style) {
        const StyledText t = stamp(QStringLiteral("WM"), origin, style);
        StyledText moved = t;
        moved.origin += QPoint(k, k);
        // The margin of 40 on each side takes what the small surface cuts off: an origin of (-6,
        // 20) becomes (34, 60), and the window copied from (40, 40) must match the small drawing.
        const QImage big = drawn(moved, blank(80 + 2 * k, 48 + 2 * k));
        QCOMPARE(drawn(t), big.copy(k, k, 80, 48));
    }
    // Something is left to compare.
    StyledText t = stamp(QStringLiteral("WM"), origin, 3);
    // Two empty pictures would also compare equal, so each origin must leave some pixels on the
    // surface.
    QVERIFY(drawn(t) != blank());
}

void TstTextStyles::farAwayOriginDrawsNothing()
{
    // The last two lie just past the right and bottom edges of the 80 by 48 surface; even a pass
    // moved one pixel left of 82 starts at column 81.
    const QPoint far[] = {{-100000, 5}, {100000, 5}, {5, -100000}, {5, 100000},
                          {1 << 28, 1 << 28}, {-(1 << 28), -(1 << 28)}, {82, 10}, {10, 50}};
    for (QPoint origin : far)
        for (int style = 0; style <= kLastTextStyle; ++style)
            QCOMPARE(drawn(stamp(QStringLiteral("Wide text"), origin, style, 32)), blank());
}

void TstTextStyles::emptyTextDrawsNothing()
{
    for (int style = 0; style <= kLastTextStyle; ++style) {
        QImage surface = blank();
        // Empty text is no error, so the returned message must be empty as well as the surface
        // untouched.
        QCOMPARE(draw_styled_text(surface, stamp(QString(), {10, 10}, style)), QString());
        QCOMPARE(surface, blank());
    }
}

void TstTextStyles::styleWithoutRule_data()
{
    QTest::addColumn<int>("style");
    // 7 directly follows the last style listed in passesInOrder_data(), so it tests the upper
    // bound, as -1 tests the lower one.
    QTest::newRow("7") << 7;
    QTest::newRow("8") << 8;
    QTest::newRow("-1") << -1;
    QTest::newRow("100") << 100;
}

void TstTextStyles::styleWithoutRule()
{
    QFETCH(int, style);
    QImage surface = blank();
    // Called directly, not through drawn(), because the returned message is what is being checked.
    QCOMPARE(draw_styled_text(surface, stamp(QStringLiteral("Hi"), {10, 10}, style)),
             QStringLiteral("textStyle error!"));
    QCOMPARE(surface, blank());
    QVERIFY(text_style_passes(style, Red, Yellow, false).empty());
}

// Text is never smoothed: in every installed face, size and weight, a pixel either keeps the
// colour beneath or takes the pass colour exactly.
void TstTextStyles::onlyPassColoursArePainted()
{
    int painted = 0;
    const QStringList families = QFontDatabase::families();
    QVERIFY(!families.isEmpty());
    for (const QString &family : families) {
        // Private families belong to the system's own interface and are not meant to be chosen by
        // name.
        if (QFontDatabase::isPrivateFamily(family)) continue;
        for (int size : {4, 8, 13, 32})
            for (int variant = 0; variant < 4; ++variant) {
                StyledText t;
                t.text = QStringLiteral("Sample Qg@%&");
                // The two low bits of the variant switch the two flags, so 0 to 3 cover each
                // combination.
                t.font = text_tool_font(family, size, variant & 1, variant & 2);
                t.origin = QPoint(2, 3);
                t.style = 0;
                // The right colour is left unset, since style 0 has no pass that uses it.
                t.left = Red;
                const QImage img = drawn(t);
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) {
                        const QRgb px = img.pixel(x, y);
                        if (px == Red) ++painted;
                        else if (px != Background)
                            QFAIL(qPrintable(QStringLiteral("%1 %2pt: blended pixel %3 at %4,%5")
                                                 .arg(family).arg(size).arg(px, 8, 16).arg(x).arg(y)));
                    }
            }
    }
    // A family without glyphs for the sample may draw nothing, so pixels are counted over all
    // families together.
    QVERIFY(painted > 0);
}

// Fonts need a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(TstTextStyles)
#include "tst_textstyles.moc"
