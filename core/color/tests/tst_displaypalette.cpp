// SPDX-License-Identifier: MIT
#include "core/color/displaypalette.h"

#include <QtTest>

using namespace kpx;

class TestDisplayPalette : public QObject {
    Q_OBJECT
private slots:
    void publishedColours_data();
    void publishedColours();
    void names_data();
    void names();
    void shownColours();
};

// Each palette against its colours as published, in the order the publisher lists them: the
// VGA colours by name, the terminals' in ANSI order (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white, 8-15 bright), which the table must not be confused with: console
// colour 1 is blue, ANSI colour 1 red. The ANSI number of a console colour is read from the
// escape sequence the exports write for it.
void TestDisplayPalette::publishedColours_data()
{
    QTest::addColumn<int>("palette");
    QTest::addColumn<bool>("ansiOrder");
    QTest::addColumn<QList<quint32>>("published");
    QTest::newRow("windows console, console order")
        << int(DisplayPaletteId::Windows) << false
        << QList<quint32>{0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                          0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    // black, blue, green, cyan, red, magenta, brown, light grey, dark grey, light blue, light
    // green, light cyan, light red, light magenta, yellow, white
    QTest::newRow("vga, console order")
        << int(DisplayPaletteId::Vga) << false
        << QList<quint32>{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    QTest::newRow("xterm, ansi order")
        << int(DisplayPaletteId::Xterm) << true
        << QList<quint32>{0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                          0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    QTest::newRow("windows terminal campbell, ansi order")
        << int(DisplayPaletteId::WindowsTerminal) << true
        << QList<quint32>{0x0C0C0C, 0xC50F1F, 0x13A10E, 0xC19C00, 0x0037DA, 0x881798, 0x3A96DD, 0xCCCCCC,
                          0x767676, 0xE74856, 0x16C60C, 0xF9F1A5, 0x3B78FF, 0xB4009E, 0x61D6D6, 0xF2F2F2};
}

void TestDisplayPalette::publishedColours()
{
    QFETCH(int, palette);
    QFETCH(bool, ansiOrder);
    QFETCH(QList<quint32>, published);
    const DisplayPalette &p = display_palette(DisplayPaletteId(palette));
    QCOMPARE(int(p.id), palette);
    for (int n = 0; n < 16; ++n) {
        // "0;34" is ANSI colour 4, "1;34" its bright form 12.
        const QByteArray fg(kConsoleColors[size_t(n)].ansiFg);
        const int ansi = (fg.at(2) - '0') * 10 + (fg.at(3) - '0') - 30 + (fg.at(0) == '1' ? 8 : 0);
        const quint32 expected = published[ansiOrder ? ansi : n];
        QVERIFY2(p.rgb[size_t(n)] == expected,
                 qPrintable(QStringLiteral("console colour %1: %2, not %3").arg(n).arg(p.rgb[size_t(n)], 6, 16, QLatin1Char('0')).arg(expected, 6, 16, QLatin1Char('0'))));
        QCOMPARE(display_rgb(n, p.id), QRgb(0xFF000000u | expected));
    }
}

void TestDisplayPalette::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("palette");   // -1: unknown
    QTest::newRow("windows") << "windows" << int(DisplayPaletteId::Windows);
    QTest::newRow("vga") << "vga" << int(DisplayPaletteId::Vga);
    QTest::newRow("capitals") << "VGA" << int(DisplayPaletteId::Vga);
    QTest::newRow("xterm") << "xterm" << int(DisplayPaletteId::Xterm);
    QTest::newRow("windows terminal") << "windows-terminal" << int(DisplayPaletteId::WindowsTerminal);
    QTest::newRow("caption is no name") << "DOS / VGA" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("prefix") << "win" << -1;
}

void TestDisplayPalette::names()
{
    QFETCH(QString, name);
    QFETCH(int, palette);
    const auto id = display_palette_named(name);
    QCOMPARE(id ? int(*id) : -1, palette);
    if (id) QCOMPARE(display_palette_named(QString::fromLatin1(display_palette(*id).name)), id);
    QVERIFY(!display_palette_of(-1));
    QVERIFY(!display_palette_of(kDisplayPaletteCount));
    QCOMPARE(display_palette_of(1), std::optional(DisplayPaletteId::Vga));
}

// A console colour is drawn in the palette; any other colour (a picture not reduced yet) as it
// is; Windows changes nothing.
void TestDisplayPalette::shownColours()
{
    QImage picture(17, 2, QImage::Format_RGB32);
    for (int n = 0; n < 16; ++n) {
        picture.setPixel(n, 0, console_rgb(n));
        picture.setPixel(n, 1, qRgb(n * 7 + 1, 100, 200));
    }
    picture.setPixel(16, 0, qRgb(0xAA, 0x55, 0x00));   // VGA brown is no console colour
    picture.setPixel(16, 1, qRgb(0x80, 0x80, 0x81));
    QCOMPARE(shown_image(picture, DisplayPaletteId::Windows), picture);
    for (const DisplayPalette &p : kDisplayPalettes) {
        const QImage shown = shown_image(picture, p.id);
        for (int n = 0; n < 16; ++n) {
            QCOMPARE(shown.pixel(n, 0), display_rgb(n, p.id));
            QCOMPARE(shown_rgb(console_rgb(n), p.id), display_rgb(n, p.id));
            QCOMPARE(shown.pixel(n, 1), picture.pixel(n, 1));
        }
        QCOMPARE(shown.pixel(16, 0), picture.pixel(16, 0));
        QCOMPARE(shown.pixel(16, 1), picture.pixel(16, 1));
    }
}

QTEST_GUILESS_MAIN(TestDisplayPalette)
#include "tst_displaypalette.moc"
