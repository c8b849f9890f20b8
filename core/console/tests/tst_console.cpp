// SPDX-License-Identifier: MIT
#include "core/console/canvasmatch.h"
#include "core/console/consolefont.h"
#include "core/console/loaders.h"
#include "core/console/sauce.h"
#include "core/console/screenpicture.h"
#include "core/export/colorcheck.h"
#include "core/export/writers.h"
#include "core/imaging/dither.h"
#include "core/imaging/pictureloader.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace kpx;
using namespace kpx::console;

namespace {

Canvas canvasFrom(const QImage &image)
{
    Canvas canvas;
    canvas.setBasePicture(image);
    return canvas;
}

Canvas uniformCanvas(int color)
{
    QImage image(Canvas::Width, Canvas::Height, QImage::Format_RGB32);
    image.fill(console_rgb(color));
    return canvasFrom(image);
}

Canvas randomCanvas(quint32 seed)
{
    QRandomGenerator rng(seed);
    QImage image(Canvas::Width, Canvas::Height, QImage::Format_RGB32);
    for (int y = 0; y < Canvas::Height; ++y)
        for (int x = 0; x < Canvas::Width; ++x) image.setPixel(x, y, console_rgb(rng.bounded(16)));
    return canvasFrom(image);
}

// Every (upper, lower) pair of colours once, row by row: all six rows of the paired rule and
// every downgrade.
Canvas allPairsCanvas()
{
    QImage image(Canvas::Width, Canvas::Height, QImage::Format_RGB32);
    image.fill(console_rgb(0));
    for (int n = 0; n < 256; ++n) {
        const int x = n % Canvas::ExportWidth, y = 2 * (n / Canvas::ExportWidth);
        image.setPixel(x, y, console_rgb(n / 16));
        image.setPixel(x, y + 1, console_rgb(n % 16));
    }
    return canvasFrom(image);
}

// A picture as a reduced photo looks: smooth gradients reduced by error diffusion, every cell
// pair possible (with downgrades in the paired exports).
Canvas reducedGradientCanvas(CellPairing pairing)
{
    QImage image(Canvas::Width, Canvas::Height, QImage::Format_RGB32);
    for (int y = 0; y < Canvas::Height; ++y)
        for (int x = 0; x < Canvas::Width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / 79, (x + y) * 255 / 127, 255 - y * 255 / 47));
    return canvasFrom(reduce_to_console(image, DitherMethod::FloydSteinberg, 0, 0, pairing));
}

// A console canvas with pixels of no console colour here and there: the formats that go on
// past them show each in the colour before it. (Not the very first pixel: the 46-line PCBoard
// export writes it as a bare block in the viewer's own starting colour, which reads back as
// light grey and is then written with its code.)
Canvas canvasWithForeignPixels()
{
    Canvas canvas = randomCanvas(7);
    QImage image = canvas.image();
    for (const QPoint p : {QPoint(1, 0), QPoint(5, 1), QPoint(77, 20), QPoint(0, 21), QPoint(40, 45), QPoint(12, 33)})
        image.setPixel(p, qRgb(1, 2, 3));
    return canvasFrom(image);
}

FileKind kindOf(ExportFormat format)
{
    return *file_kind_for(QString::fromLatin1("X") + QString::fromLatin1(export_format_info(format).extension));
}

Cell cell(char ch, int fg, int bg) { return {std::uint8_t(ch), std::uint8_t(fg), std::uint8_t(bg)}; }

QByteArray esc(const char *rest) { return QByteArray("\x1b") + rest; }

} // namespace

Q_DECLARE_METATYPE(kpx::console::Cell)

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void exportsReadBack_data();
    void exportsReadBack();
    void exportOpenExportGivesTheSameBytes_data();
    void exportOpenExportGivesTheSameBytes();
    void screensFromElsewhereOpen_data();
    void screensFromElsewhereOpen();
    void ansiCodes_data();
    void ansiCodes();
    void pcboardCodes_data();
    void pcboardCodes();
    void basicStatements_data();
    void basicStatements();
    void foreignAndTruncatedInput_data();
    void foreignAndTruncatedInput();
    void randomBytesNeverBreakTheReaders();
    void clearAndRedrawStorms_data();
    void clearAndRedrawStorms();
    void cancelStopsARead();
    void psfFontByUnicodeTable();
    void systemFontKeepsBlocksExact();
};

// A file written by each export, read back, shows the canvas: each paired cell its two pixels
// (with the format's downgrade), each single cell its pixel; the picture drawn from the screen
// has those colours in each half of each cell.
void TestConsole::exportsReadBack_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("canvasKind");   // 0 black, 1 white, 2 all pairs, 3+ random seeds
    for (const ExportFormatInfo &info : export_formats())
        for (int k : {0, 1, 2, 3, 4})
            QTest::addRow("%s/%d", info.cliName, k) << int(info.format) << k;
}

void TestConsole::exportsReadBack()
{
    QFETCH(int, format);
    QFETCH(int, canvasKind);
    const Canvas canvas = canvasKind == 0 ? uniformCanvas(0)
                        : canvasKind == 1 ? uniformCanvas(15)
                        : canvasKind == 2 ? allPairsCanvas()
                                          : randomCanvas(quint32(canvasKind));
    const ExportFormat f = ExportFormat(format);
    const ExportFormatInfo &info = export_format_info(f);
    const ExportResult result = write_export(f, canvas);
    QVERIFY(!result.invalidColor);

    const Screen screen = read_console_file(result.bytes, kindOf(f));
    const int step = info.paired ? 2 : 1;
    QCOMPARE(screen.lines(), Canvas::ExportHeight / step);
    const PairVariant variant = f == ExportFormat::Bas23 ? PairVariant::Basic
                              : f == ExportFormat::Ice23 ? PairVariant::Ice
                                                         : PairVariant::Paired;

    const QImage picture = render_screen(screen);
    QCOMPARE(picture.size(), QSize(80 * 8, screen.lines() * 16));
    int downgraded = 0;
    for (int y = 0; y < Canvas::ExportHeight; y += step)
        for (int x = 0; x < Canvas::ExportWidth; ++x) {
            const int u = console_color_of_rgb(canvas.rgbAt(x, y));
            const int l = console_color_of_rgb(canvas.rgbAt(x, y + step - 1));
            std::pair<int, int> expected{u, l};
            if (info.paired && pair_cell(u, l, variant).downgraded) {
                expected.first = downgrade_color(u, variant);
                ++downgraded;
            }
            const auto shown = cell_halves(screen.at(x, y / step));
            QVERIFY2(shown == expected, qPrintable(QStringLiteral("cell %1,%2").arg(x).arg(y / step)));
            const QPoint corner(x * 8, (y / step) * 16);
            QCOMPARE(picture.pixel(corner + QPoint(4, 3)), console_rgb(expected.first));
            QCOMPARE(picture.pixel(corner + QPoint(4, 12)), console_rgb(expected.second));
        }
    // Nothing right of the exported area.
    for (int y = 0; y < screen.lines(); ++y)
        QCOMPARE(screen.at(Canvas::ExportWidth, y), Cell{});
    QCOMPARE(count_differing_cells(screen, canvas, info.paired), downgraded);
    if (info.reportsDowngrades) QCOMPARE(downgraded, result.downgrades);
}

// The way back from an export: every format, every canvas of the set above, a reduced photo
// (free and paired cells) and foreign pixels where the format writes on past them. The file,
// opened as the program opens it, gives a picture whose export is the same file byte for byte.
void TestConsole::exportOpenExportGivesTheSameBytes_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("canvasKind");   // 0 black, 1 white, 2 all pairs, 3-4 random, 5-6 photo, 7 foreign
    QTest::addColumn<bool>("sauce");       // asked for a SAUCE record
    static const char *const names[] = {"black", "white", "all pairs", "random 3", "random 4",
                                        "photo", "photo paired", "foreign pixels"};
    for (const ExportFormatInfo &info : export_formats())
        for (int k = 0; k < 8; ++k)
            if (k != 7 || !info.stopsAtInvalidColor) {
                QTest::addRow("%s/%s", info.cliName, names[k]) << int(info.format) << k << false;
                if (k == 2 || k == 5 || k == 7)
                    QTest::addRow("%s/%s/SAUCE", info.cliName, names[k]) << int(info.format) << k << true;
            }
}

void TestConsole::exportOpenExportGivesTheSameBytes()
{
    QFETCH(int, format);
    QFETCH(int, canvasKind);
    const Canvas canvas = canvasKind == 0 ? uniformCanvas(0)
                        : canvasKind == 1 ? uniformCanvas(15)
                        : canvasKind == 2 ? allPairsCanvas()
                        : canvasKind <= 4 ? randomCanvas(quint32(canvasKind))
                        : canvasKind == 5 ? reducedGradientCanvas(CellPairing::Free)
                        : canvasKind == 6 ? reducedGradientCanvas(CellPairing::Paired)
                                          : canvasWithForeignPixels();
    QFETCH(bool, sauce);
    const ExportFormat f = ExportFormat(format);
    // A SAUCE record where asked for (iCE always has one): the file as the program writes it.
    const ExportOptions asked{sauce, {QStringLiteral("Sunset \u00e9t\u00e9"), QStringLiteral("Ann"), QStringLiteral("KPX Crew")},
                              QDate(2026, 12, 18)};
    const ExportResult first = export_file(f, canvas, asked);
    QVERIFY(!first.invalidColor);
    const std::optional<SauceRecord> record = read_sauce(first.bytes);
    QCOMPARE(record.has_value(), export_sauce(export_format_info(f), asked).has_value());

    const QString name = QStringLiteral("screen") + QLatin1String(export_format_info(f).extension);
    for (Placement placement : {Placement::NaturalSize, Placement::FitToArea}) {
        const LoadedPicture opened = load_picture_data(first.bytes, name, placement);
        QVERIFY2(opened.ok(), qPrintable(opened.reason()));
        QCOMPARE(opened.value().size(), QSize(Canvas::ExportWidth, Canvas::ExportHeight));
        Canvas reopened;
        reopened.setBasePicture(opened.value());
        QVERIFY(!first_invalid_pixel(reopened));
        // The record's texts go on with the picture to its next export, made on another day.
        const ExportOptions kept{record.has_value(), record ? record->tags : SauceTags{}, QDate(2027, 1, 2)};
        QByteArray again = export_file(f, reopened, kept).bytes;
        if (record) {
            const qsizetype date = again.size() - kSauceSize + sauce_field(SauceField::Date).offset;
            QCOMPARE(again.mid(date, 8), QByteArray("20270102"));
            again.replace(date, 8, "20261218");
        }
        QCOMPARE(again, first.bytes);
        // The picture read back is what the file shows: its darkened cells are dark already.
        QCOMPARE(write_export(f, reopened).downgrades, 0);
    }
}

// ANSI screens from elsewhere: the first 78 columns, 23 lines of half-block cells or 46 lines of
// one pixel per cell, each part of a cell in the colour it shows.
void TestConsole::screensFromElsewhereOpen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<int>("color");
    const QByteArray wide = esc("[44m") + QByteArray(90, ' ') + esc("[0m") + "\r\n";
    QTest::newRow("lower half: background above") << esc("[31;44m\xdc") << QPoint(0, 0) << 1;
    QTest::newRow("lower half: foreground below") << esc("[31;44m\xdc") << QPoint(0, 1) << 4;
    QTest::newRow("upper half, bright") << esc("[1;33;42m \xdf") << QPoint(1, 0) << 14;
    QTest::newRow("blink is a bright background") << esc("[5;32;41m\xdc") << QPoint(0, 0) << 12;
    QTest::newRow("text shows its background") << esc("[37;45mHello") << QPoint(2, 1) << 5;
    QTest::newRow("dark shade shows its foreground") << esc("[36;40m\xb2") << QPoint(0, 0) << 3;
    QTest::newRow("column 77 is read") << wide << QPoint(77, 0) << 1;
    QTest::newRow("nothing written is black") << esc("[44m ") << QPoint(50, 40) << 0;
    // More than 23 lines without half blocks: one pixel per cell.
    QByteArray tall;
    for (int line = 0; line < 30; ++line) tall += esc(line % 2 ? "[32m" : "[34m") + QByteArray(3, char(0xDB)) + "\r\n";
    QTest::newRow("30 lines of blocks: line 25") << tall << QPoint(1, 25) << 2;
    QTest::newRow("30 lines of blocks: line 26") << tall << QPoint(1, 26) << 1;
    // A half block anywhere makes the screen paired: line 25 is beyond the 23 read.
    QTest::newRow("30 lines with a half block") << tall + esc("[H\xdc") << QPoint(1, 45) << 1;
}

void TestConsole::screensFromElsewhereOpen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QPoint, pixel);
    QFETCH(int, color);
    const LoadedPicture opened = load_picture_data(bytes, QStringLiteral("ART.ANS"));
    QVERIFY2(opened.ok(), qPrintable(opened.reason()));
    QCOMPARE(opened.value().size(), QSize(Canvas::ExportWidth, Canvas::ExportHeight));
    QCOMPARE(console_color_of_rgb(opened.value().pixel(pixel)), color);
}

// Bytes of an ANSI file and the cell they leave at a place.
void TestConsole::ansiCodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<Cell>("expected");
    QTest::addColumn<int>("lines");

    QTest::newRow("plain text in the default colours") << QByteArray("AB") << QPoint(1, 0) << cell('B', 7, 0) << 1;
    QTest::newRow("bold black is dark grey") << esc("[1;30mX") << QPoint(0, 0) << cell('X', 8, 0) << 1;
    QTest::newRow("blink gives a bright background") << esc("[5;30;47mX") << QPoint(0, 0) << cell('X', 0, 15) << 1;
    QTest::newRow("dark grey on bright white") << esc("[1;5;30;47mX") << QPoint(0, 0) << cell('X', 8, 15) << 1;
    QTest::newRow("reverse swaps") << esc("[7;31;44mX") << QPoint(0, 0) << cell('X', 1, 4) << 1;
    QTest::newRow("SGR 0 resets") << esc("[1;33;41m") + esc("[0mX") << QPoint(0, 0) << cell('X', 7, 0) << 1;
    QTest::newRow("empty SGR resets") << esc("[1;33;41m") + esc("[mX") << QPoint(0, 0) << cell('X', 7, 0) << 1;
    QTest::newRow("22 ends bold") << esc("[1;32m") + esc("[22mX") << QPoint(0, 0) << cell('X', 2, 0) << 1;
    QTest::newRow("aixterm bright colours") << esc("[91;104mX") << QPoint(0, 0) << cell('X', 12, 9) << 1;
    QTest::newRow("256-colour index below 16") << esc("[38;5;11mX") << QPoint(0, 0) << cell('X', 14, 0) << 1;
    QTest::newRow("true colour skipped") << esc("[38;2;1;2;3;31mX") << QPoint(0, 0) << cell('X', 4, 0) << 1;
    QTest::newRow("cursor position") << esc("[3;5HX") << QPoint(4, 2) << cell('X', 7, 0) << 3;
    QTest::newRow("cursor position f, defaults") << QByteArray("abc") + esc("[fX") << QPoint(0, 0) << cell('X', 7, 0) << 1;
    QTest::newRow("cursor back") << QByteArray("ABC") + esc("[2DX") << QPoint(1, 0) << cell('X', 7, 0) << 1;
    QTest::newRow("cursor forward") << esc("[10CX") << QPoint(10, 0) << cell('X', 7, 0) << 1;
    QTest::newRow("cursor down then up") << esc("[5B") + esc("[2AX") << QPoint(0, 3) << cell('X', 7, 0) << 4;
    QTest::newRow("up stops at the top") << esc("[50AX") << QPoint(0, 0) << cell('X', 7, 0) << 1;
    QTest::newRow("save and restore") << QByteArray("ab") + esc("[s\r\nxyz") + esc("[uX") << QPoint(2, 0) << cell('X', 7, 0) << 2;
    QTest::newRow("erase to line end") << QByteArray("abcd\r") + esc("[K") << QPoint(2, 0) << Cell{} << 1;
    QTest::newRow("clear screen homes") << QByteArray("abc\r\ndef") + esc("[2JX") << QPoint(0, 0) << cell('X', 7, 0) << 1;
    QTest::newRow("CR LF") << QByteArray("ab\r\ncd") << QPoint(1, 1) << cell('d', 7, 0) << 2;
    QTest::newRow("LF alone starts the line") << QByteArray("ab\ncd") << QPoint(0, 1) << cell('c', 7, 0) << 2;
    QTest::newRow("tab") << QByteArray("a\tb") << QPoint(8, 0) << cell('b', 7, 0) << 1;
    QTest::newRow("wrap after column 80") << QByteArray(80, '.') + "X" << QPoint(0, 1) << cell('X', 7, 0) << 2;
    QTest::newRow("0x1A ends the file") << QByteArray("a\x1a" "bbbbbbb") << QPoint(1, 0) << Cell{} << 1;
    QTest::newRow("CP437 glyph bytes") << QByteArray("\xdc\xb1") << QPoint(1, 0) << cell('\xb1', 7, 0) << 1;
}

void TestConsole::ansiCodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QPoint, at);
    QFETCH(Cell, expected);
    QFETCH(int, lines);
    const Screen screen = read_ansi(bytes);
    QCOMPARE(screen.at(at.x(), at.y()), expected);
    QCOMPARE(screen.lines(), lines);
}

void TestConsole::pcboardCodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");        // the first line's glyphs
    QTest::addColumn<Cell>("first");            // the first cell

    QTest::newRow("@X sets background and foreground") << QByteArray("@X1Eab") << QByteArray("ab") << cell('a', 14, 1);
    QTest::newRow("lower-case digits") << QByteArray("@x4cZ") << QByteArray("Z") << cell('Z', 12, 4);
    QTest::newRow("bright background digit") << QByteArray("@XF0Z") << QByteArray("Z") << cell('Z', 0, 15);
    QTest::newRow("not hexadecimal: text") << QByteArray("@XZZ") << QByteArray("@XZZ") << cell('@', 7, 0);
    QTest::newRow("cut short at the end: text") << QByteArray("@X4") << QByteArray("@X4") << cell('@', 7, 0);
    QTest::newRow("other @ macros stay text") << QByteArray("@USER@") << QByteArray("@USER@") << cell('@', 7, 0);
    QTest::newRow("@CLS@ clears") << QByteArray("abc@CLS@@X07d") << QByteArray("d") << cell('d', 7, 0);
    QTest::newRow("ANSI inside a PCBoard file") << esc("[1;31m") + "@X0Fx" << QByteArray("x") << cell('x', 15, 0);
}

void TestConsole::pcboardCodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QFETCH(Cell, first);
    const Screen screen = read_pcboard(bytes);
    QByteArray shown;
    for (int x = 0; x < text.size(); ++x) shown += char(screen.at(x, 0).ch);
    QCOMPARE(shown, text);
    QCOMPARE(screen.at(0, 0), first);
    QCOMPARE(screen.at(text.size(), 0), Cell{});
}

void TestConsole::basicStatements_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<Cell>("expected");
    QTest::addColumn<int>("lines");

    QTest::newRow("colour then print, joined") << QByteArray("Color 14,1: Print \"A\";\r\nPrint \"B\"\r\n")
                                                << QPoint(1, 0) << cell('B', 14, 1) << 1;
    QTest::newRow("print without ; ends the line") << QByteArray("PRINT \"A\"\r\nPRINT \"B\";\r\n")
                                                    << QPoint(0, 1) << cell('B', 7, 0) << 2;
    QTest::newRow("empty print is a line end") << QByteArray("Print \"\"\nPrint \"x\";") << QPoint(0, 1) << cell('x', 7, 0) << 2;
    QTest::newRow("space before the colon") << QByteArray("Color 12,0 : Print \"\xdb\";") << QPoint(0, 0)
                                            << cell('\xdb', 12, 0) << 1;
    QTest::newRow("colour keeps the missing part") << QByteArray("COLOR 2,3\r\nCOLOR ,5\r\nPRINT \"q\";")
                                                   << QPoint(0, 0) << cell('q', 2, 5) << 1;
    QTest::newRow("CLS clears") << QByteArray("PRINT \"abc\"\r\nCLS\r\nPRINT \"z\";") << QPoint(0, 0) << cell('z', 7, 0) << 1;
    QTest::newRow("LOCATE") << QByteArray("LOCATE 3, 4: PRINT \"L\";") << QPoint(3, 2) << cell('L', 7, 0) << 3;
    QTest::newRow("CHR$ and SPC") << QByteArray("PRINT CHR$(219); SPC(2); \"e\";") << QPoint(3, 0) << cell('e', 7, 0) << 1;
    QTest::newRow("comma goes to the next zone") << QByteArray("PRINT \"a\", \"b\";") << QPoint(14, 0) << cell('b', 7, 0) << 1;
    QTest::newRow("numbers with a sign place") << QByteArray("PRINT 42;") << QPoint(1, 0) << cell('4', 7, 0) << 1;
    QTest::newRow("? is PRINT") << QByteArray("? \"w\";") << QPoint(0, 0) << cell('w', 7, 0) << 1;
    QTest::newRow("comments and other statements") << QByteArray("REM PRINT \"no\"\r\n' PRINT \"no\"\r\nSub X\r\nDisp_Icon1\r\nPRINT \"y\"; ' done\r\nEnd Sub\r\n")
                                                   << QPoint(0, 0) << cell('y', 7, 0) << 1;
    QTest::newRow("colon inside a string") << QByteArray("PRINT \"a:b\";") << QPoint(1, 0) << cell(':', 7, 0) << 1;
    QTest::newRow("unclosed string") << QByteArray("PRINT \"abc") << QPoint(2, 0) << cell('c', 7, 0) << 1;
    QTest::newRow("WIDTH 40 wraps at 40") << QByteArray("WIDTH 40\r\nPRINT \"") + QByteArray(41, 'x') + "\";" << QPoint(0, 1)
                                          << cell('x', 7, 0) << 2;
    QTest::newRow("WIDTH 80, 50 keeps 80 columns") << QByteArray("Width 80, 50\r\nPRINT \"") + QByteArray(79, 'x') + "y\";"
                                                   << QPoint(79, 0) << cell('y', 7, 0) << 1;
    QTest::newRow("line numbers") << QByteArray("10 PRINT \"n\";") << QPoint(0, 0) << cell('n', 7, 0) << 1;
}

void TestConsole::basicStatements()
{
    QFETCH(QByteArray, source);
    QFETCH(QPoint, at);
    QFETCH(Cell, expected);
    QFETCH(int, lines);
    const Screen screen = read_basic(source);
    QCOMPARE(screen.at(at.x(), at.y()), expected);
    QCOMPARE(screen.lines(), lines);
}

// Sequences of other terminals and codes cut short: no crash, and the text around them shows.
void TestConsole::foreignAndTruncatedInput_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");   // the first line's glyphs

    const int ans = int(FileKind::Ansi), pcb = int(FileKind::PCBoard), bas = int(FileKind::Basic);
    QTest::newRow("private modes") << ans << esc("[?25la") + esc("[?1049hb") << QByteArray("ab");
    QTest::newRow("title string") << ans << esc("]0;my title\x07") + "ok" << QByteArray("ok");
    QTest::newRow("title string ended by ST") << ans << esc("]2;t") + esc("\\") + "ok" << QByteArray("ok");
    QTest::newRow("two-byte escapes") << ans << esc("7a") + esc("8b") + esc("cc") << QByteArray("abc");
    QTest::newRow("unknown final byte") << ans << esc("[5;5zq") << QByteArray("q");
    QTest::newRow("sequence cut by text") << ans << esc("[1;3") + "\xdb\xdb" << QByteArray("\xdb\xdb");
    QTest::newRow("sequence cut by a new one") << ans << esc("[1;3") + esc("[0mk") << QByteArray("k");
    QTest::newRow("ESC at the end") << ans << QByteArray("ab\x1b") << QByteArray("ab");
    QTest::newRow("CSI at the end") << ans << QByteArray("ab\x1b[12;") << QByteArray("ab");
    QTest::newRow("huge parameters") << ans << esc("[99999999999999999999;99999999999999999999Hz") << QByteArray();
    QTest::newRow("many parameters") << ans << esc("[") + QByteArray("1;").repeated(500) + "mz" << QByteArray("z");
    QTest::newRow("title that never ends") << ans << esc("]0;") + QByteArray(300, 't') + "!" << QByteArray(45, 't') + "!";
    QTest::newRow("PCBoard code at the end") << pcb << QByteArray("a@X") << QByteArray("a@X");
    QTest::newRow("PCBoard ESC at the end") << pcb << QByteArray("a@X07\x1b[") << QByteArray("a");
    QTest::newRow("BASIC colour without numbers") << bas << QByteArray("COLOR x, y\r\nPRINT \"a\";") << QByteArray("a");
    QTest::newRow("BASIC print of an expression") << bas << QByteArray("PRINT a$ + b$; \"c\";") << QByteArray("c");
    QTest::newRow("BASIC CHR$ cut short") << bas << QByteArray("PRINT CHR$(") << QByteArray();
    QTest::newRow("BASIC huge LOCATE") << bas << QByteArray("LOCATE 99999999, 99999999: PRINT \"z\";") << QByteArray();
    QTest::newRow("BASIC WIDTH 0") << bas << QByteArray("WIDTH 0\r\nPRINT \"ab\";") << QByteArray("a");
}

void TestConsole::foreignAndTruncatedInput()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    const Screen screen = read_console_file(bytes, FileKind(kind));
    QVERIFY(screen.lines() <= kMaxLines);
    QByteArray shown;
    for (int x = 0; x < text.size(); ++x) shown += char(screen.at(x, 0).ch);
    QCOMPARE(shown, text);
    const QImage picture = render_screen(screen);
    QVERIFY(!picture.isNull());
}

void TestConsole::randomBytesNeverBreakTheReaders()
{
    // Bytes weighted towards the ones the readers act on.
    static const char alphabet[] = "\x1b[];0123456789@Xx?mHABCDJKsu\r\n\t\x1a\"':,CLSPRINTCOLORWIDTHLOCATE$()\xdb\xdc";
    QRandomGenerator rng(14);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes(rng.bounded(1, 3000), Qt::Uninitialized);
        for (char &c : bytes)
            c = rng.bounded(4) == 0 ? char(rng.bounded(256)) : alphabet[rng.bounded(int(sizeof alphabet) - 1)];
        for (FileKind kind : {FileKind::Ansi, FileKind::PCBoard, FileKind::Basic}) {
            const Screen screen = read_console_file(bytes, kind);
            QVERIFY(screen.lines() >= 0 && screen.lines() <= kMaxLines);
            QVERIFY(screen.columns() >= 1 && screen.columns() <= 255);
        }
    }
    // A file that moves ever further down stops growing at kMaxLines.
    const Screen tall = read_ansi(QByteArray("x\r\n").repeated(5000));
    QCOMPARE(tall.lines(), kMaxLines);
    QCOMPARE(tall.at(0, kMaxLines - 1).ch, std::uint8_t('x'));
}

// Files that clear the screen (or change its width) and write far down, over and over, up to
// the size a console screen may have: every byte costs at most a line's cells, as few as a
// plain file's, and the screen is the one the last round leaves.
void TestConsole::clearAndRedrawStorms_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("round");
    const int ans = int(FileKind::Ansi), pcb = int(FileKind::PCBoard), bas = int(FileKind::Basic);
    QTest::newRow("ANSI clear, bottom line") << ans << esc("[2J") + esc("[1000;80Hx");
    QTest::newRow("ANSI clear, every line") << ans << esc("[2J") + QByteArray("\xdb\n").repeated(kMaxLines);
    QTest::newRow("ANSI erase line") << ans << esc("[1000;1Hx") + esc("[1000;1H") + esc("[K");
    QTest::newRow("ANSI clear, lines apart") << ans << esc("[5;1Hab") + esc("[2J") + esc("[3;2Hc");
    QTest::newRow("PCBoard @CLS@") << pcb << "@CLS@" + esc("[999;40H") + "@X1Ey";
    QTest::newRow("BASIC CLS, LOCATE") << bas << QByteArray("CLS: LOCATE 1000, 80: PRINT \"z\";\r\n");
    QTest::newRow("BASIC WIDTH") << bas << QByteArray("WIDTH 255: LOCATE 1000, 255: PRINT \"w\";: WIDTH 80: PRINT 1\r\n");
    QTest::newRow("BASIC on one line") << bas << QByteArray("CLS: LOCATE 999, 9: PRINT \"q\";:");
}

void TestConsole::clearAndRedrawStorms()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, round);
    const QByteArray storm = round.repeated(int(kMaxConsoleFileSize / round.size()));
    const Screen screen = read_console_file(storm, FileKind(kind));
    const Screen once = read_console_file(round, FileKind(kind));
    QCOMPARE(screen.columns(), once.columns());
    QCOMPARE(screen.lines(), once.lines());
    for (int y = 0; y < kMaxLines; ++y)
        for (int x = 0; x < screen.columns(); ++x)
            if (screen.at(x, y) != once.at(x, y)) QFAIL(qPrintable(QStringLiteral("cell %1,%2 differs").arg(x).arg(y)));
    QVERIFY2(screen.cellWrites() <= qint64(kMaxColumns) * storm.size(),
             qPrintable(QStringLiteral("%1 cells written for %2 bytes").arg(screen.cellWrites()).arg(storm.size())));
}

// A read on a thread of its own stops when it is cancelled, from memory and from a file.
void TestConsole::cancelStopsARead()
{
    const QByteArray storm = (esc("[2J") + esc("[1000;80Hx")).repeated(250000);
    const QByteArray basicStorm = QByteArray("CLS: LOCATE 1000, 80: PRINT \"x\";\r\n").repeated(100000);
    std::atomic<bool> cancel{true};
    for (const FileKind kind : {FileKind::Ansi, FileKind::PCBoard, FileKind::Basic}) {
        const QByteArray &bytes = kind == FileKind::Basic ? basicStorm : storm;
        const ConsoleRead stopped = read_console_file(bytes, kind, &cancel);
        QCOMPARE(int(stopped.stop), int(ReadStop::Cancelled));
        QVERIFY(stopped.screen.cellWrites() < bytes.size() / 10);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("storm.ans"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(storm);
    file.close();
    const LoadedPicture picture = load_picture(path, Placement::NaturalSize, &cancel);
    QVERIFY(picture.cancelled());
    cancel = false;
    const ConsoleRead whole = read_console_file(storm, FileKind::Ansi, &cancel);
    QCOMPARE(int(whole.stop), int(ReadStop::None));
    QCOMPARE(whole.screen.at(79, kMaxLines - 1).ch, std::uint8_t('x'));
    QVERIFY(load_picture(path, Placement::NaturalSize, &cancel).ok());
}

// A PSF 1 font with a Unicode table whose glyphs are not in code page order: each byte gets the
// glyph its character is listed for.
void TestConsole::psfFontByUnicodeTable()
{
    QByteArray psf("\x36\x04\x02\x10", 4);   // 256 glyphs with a table, 16 rows
    for (int g = 0; g < 256; ++g) psf += QByteArray(16, char(g));   // glyph g: every row is g
    auto u16 = [](char16_t v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
    for (int g = 0; g < 256; ++g) {
        // Glyph g shows code page byte 255 - g.
        psf += u16(kCp437[255 - g]);
        if (g == 0) psf += u16(0xFFFE) + u16('A') + u16(0x0301);   // a sequence: not a mapping
        psf += u16(0xFFFF);
    }
    const std::optional<Font> font = Font::fromPsf(psf);
    QVERIFY(font);
    QCOMPARE(font->glyph('A').front(), std::uint8_t(255 - 'A'));
    QCOMPARE(font->glyph(0xE1).back(), std::uint8_t(255 - 0xE1));   // sharp s / beta
    // The block glyphs are exact whatever the file has.
    // The halves split 7 over 9 rows, as on a VGA screen.
    QCOMPARE(font->glyph(0xDC)[6], std::uint8_t(0x00));
    QCOMPARE(font->glyph(0xDC)[7], std::uint8_t(0xFF));
    QCOMPARE(font->glyph(0xDF)[6], std::uint8_t(0xFF));
    QCOMPARE(font->glyph(0xDF)[7], std::uint8_t(0x00));
    QCOMPARE(font->glyph(0x20)[5], std::uint8_t(0x00));

    QVERIFY(!Font::fromPsf(psf.left(100)));                     // cut short
    QVERIFY(!Font::fromPsf(QByteArray("\x36\x04\x00\x08", 4) + QByteArray(2048, 0)));   // 8 rows
    QVERIFY(!Font::fromPsf(QByteArray("\x1f\x8b\x08\x00garbage", 11)));   // not gzip data
}

// Whatever font the system offers, the glyphs of the exports are drawn exactly, and text in a
// cell uses both of its colours.
void TestConsole::systemFontKeepsBlocksExact()
{
    const Font drawn = Font::drawn();
    for (const Font *font : {&Font::system(), &drawn}) {
        Screen screen;
        screen.set(0, 0, cell('\xdc', 12, 1));
        screen.set(1, 0, cell('A', 15, 4));
        const QImage picture = render_screen(screen, *font, 2);
        QCOMPARE(picture.size(), QSize(80 * 8 * 2, 16 * 2));
        QCOMPARE(picture.pixel(5, 13), console_rgb(1));    // row 6 of the cell, zoomed twice
        QCOMPARE(picture.pixel(5, 14), console_rgb(12));   // row 7
        QSet<QRgb> inA;
        for (int y = 0; y < 32; ++y)
            for (int x = 16; x < 32; ++x) inA.insert(picture.pixel(x, y));
        QCOMPARE(inA, QSet<QRgb>({console_rgb(15), console_rgb(4)}));
    }
}

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
