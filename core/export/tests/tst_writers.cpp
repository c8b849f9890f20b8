// SPDX-License-Identifier: MIT
#include "core/export/colorcheck.h"
#include "core/export/writers.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace kpx;

namespace {

struct Px { int x, y; quint32 value; };   // value is 0x00BBGGRR

Canvas canvasWith(std::initializer_list<Px> pixels, quint32 fill = 0x000000)
{
    QImage image(Canvas::Width, Canvas::Height, QImage::Format_RGB32);
    image.fill(rgb_of(fill));
    for (const Px &p : pixels) image.setPixel(p.x, p.y, rgb_of(p.value));
    Canvas canvas;
    canvas.setBasePicture(image);
    return canvas;
}

Canvas randomConsoleCanvas(quint32 seed)
{
    QRandomGenerator rng(seed);
    QImage image(Canvas::Width, Canvas::Height, QImage::Format_RGB32);
    for (int y = 0; y < Canvas::Height; ++y)
        for (int x = 0; x < Canvas::Width; ++x) image.setPixel(x, y, console_rgb(rng.bounded(16)));
    Canvas canvas;
    canvas.setBasePicture(image);
    return canvas;
}

QByteArray repeat(const QByteArray &b, int n)
{
    return b.repeated(n);
}

const QByteArray kEsc("\x1b");
const QByteArray kCrLf("\r\n");
const QByteArray kBlock78 = QByteArray(78, char(0xDB));
const QByteArray kSpace78 = QByteArray(78, ' ');

QList<QByteArray> lines(const QByteArray &bytes)
{
    QList<QByteArray> out = bytes.split('\n');
    for (auto &l : out) if (l.endsWith('\r')) l.chop(1);
    return out;
}

} // namespace

class TestWriters : public QObject {
    Q_OBJECT
private slots:
    void uniformCanvases_data();
    void uniformCanvases();
    void ansi46Sequences();
    void paired_data();
    void paired();
    void pairedStopsAtFirstInvalidPixel_data();
    void pairedStopsAtFirstInvalidPixel();
    void marginIsNeverRead_data();
    void marginIsNeverRead();
    void pcbCodesSitWhereAnsiSequencesSit();
    void downgradeCountMatchesCheck();
    void basicCellLines_data();
    void basicCellLines();
    void basicInvalidPixelsCarryPreviousNumbers();
    void singleCellFormatsShape();
    void formatTable();
    void iceCells_data();
    void iceCells();
    void utf8Lines_data();
    void utf8Lines();
    void utf8StopsAtInvalidPixelWithColoursReset();
};

// Whole-file byte counts and shapes of uniform canvases.
void TestWriters::uniformCanvases_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<quint32>("fill");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray blackAttr = kEsc + "[1;37;40m";
    QTest::newRow("ans23 black") << int(ExportFormat::Ansi23) << 0x000000u
        << repeat(blackAttr + kSpace78 + kCrLf, 22) + blackAttr + kSpace78 + kEsc + "[0;37;40m" + kCrLf + kCrLf;
    QTest::newRow("ans23 white") << int(ExportFormat::Ansi23) << 0xFFFFFFu
        << repeat(blackAttr + kBlock78 + kCrLf, 22) + blackAttr + kBlock78 + kEsc + "[0;37;40m" + kCrLf + kCrLf;
    // iCE colours: every attribute from a reset, so no blink is left over from the cell before.
    const QByteArray iceBlack = kEsc + "[0;1;37;40m";
    QTest::newRow("ice23 black") << int(ExportFormat::Ice23) << 0x000000u
        << repeat(iceBlack + kSpace78 + kCrLf, 22) + iceBlack + kSpace78 + kEsc + "[0;37;40m" + kCrLf + kCrLf;
    QTest::newRow("ice23 white") << int(ExportFormat::Ice23) << 0xFFFFFFu
        << repeat(iceBlack + kBlock78 + kCrLf, 22) + iceBlack + kBlock78 + kEsc + "[0;37;40m" + kCrLf + kCrLf;
    QTest::newRow("pcb23 black") << int(ExportFormat::Pcb23) << 0x000000u
        << repeat("@X0F" + kSpace78 + kCrLf, 22) + "@X0F" + kSpace78 + "@X07" + kCrLf + kCrLf;
    QTest::newRow("ans46 black") << int(ExportFormat::Ansi46) << 0x000000u
        << kEsc + "[0;30m" + repeat(kBlock78 + kCrLf, 46);
    QTest::newRow("ans46 white") << int(ExportFormat::Ansi46) << 0xFFFFFFu
        << kEsc + "[1;37m" + repeat(kBlock78 + kCrLf, 46);
    const QByteArray basHead("Disp_Icon1\r\nSub Disp_Icon1\r\nCLS\r\n");
    QTest::newRow("bas23 black") << int(ExportFormat::Bas23) << 0x000000u
        << basHead + repeat(repeat("Color 7,0: Print \" \";\r\n", 78) + "Color 7,0: Print \"\"\r\n", 23) + "End Sub\r\n";
    QTest::newRow("bas23 white") << int(ExportFormat::Bas23) << 0xFFFFFFu
        << basHead + repeat(repeat("Color 15,0 : Print \"\xDB\";\r\n", 78) + "Color 7,0: Print \"\"\r\n", 23) + "End Sub\r\n";
    // 46 rows need the 50-line text mode: the subroutine switches to it before clearing.
    const QByteArray bas46Head("Disp_Icon1\r\nSub Disp_Icon1\r\nWidth 80, 50\r\nCLS\r\n");
    QTest::newRow("bas46 black") << int(ExportFormat::Bas46) << 0x000000u
        << bas46Head + repeat(repeat("Color 0,0 : Print \"\xDB\";\r\n", 78) + "Color 7,0: Print \"\"\r\n", 46) + "End Sub\r\n";
    QTest::newRow("bas46 white") << int(ExportFormat::Bas46) << 0xFFFFFFu
        << bas46Head + repeat(repeat("Color 15,0 : Print \"\xDB\";\r\n", 78) + "Color 7,0: Print \"\"\r\n", 46) + "End Sub\r\n";
}

void TestWriters::uniformCanvases()
{
    QFETCH(int, format);
    QFETCH(quint32, fill);
    QFETCH(QByteArray, expected);
    const ExportResult r = write_export(ExportFormat(format), canvasWith({}, fill));
    QCOMPARE(r.bytes.size(), expected.size());
    QCOMPARE(r.bytes, expected);
    QCOMPARE(r.downgrades, 0);
    QVERIFY(!r.invalidColor);
}

void TestWriters::ansi46Sequences()
{
    // Red then light red; the rest of line 0 and line 1 black.
    Canvas c = canvasWith({{0, 0, 0x000080}, {1, 0, 0x0000FF}});
    QByteArray bytes = write_export(ExportFormat::Ansi46, c).bytes;
    QVERIFY(bytes.startsWith(kEsc + "[0;31m\xDB" + kEsc + "[1;31m\xDB" + kEsc + "[0;30m\xDB"));
    // A line that starts in the colour the previous line ended with carries no sequence.
    QCOMPARE(lines(bytes).at(1), kBlock78);
    QCOMPARE(bytes.count(kEsc), 3);

    // A pixel outside the 16 colours at the very start is a bare block with no colour.
    bytes = write_export(ExportFormat::Ansi46, canvasWith({{0, 0, 0x010101}})).bytes;
    QVERIFY(bytes.startsWith("\xDB" + kEsc + "[0;30m\xDB"));
    // ... and later on it shows in the colour set before it.
    bytes = write_export(ExportFormat::Ansi46, canvasWith({{1, 0, 0x123456}, {2, 0, 0x0000FF}})).bytes;
    QVERIFY(bytes.startsWith(kEsc + "[0;30m\xDB\xDB" + kEsc + "[1;31m\xDB" + kEsc + "[0;30m\xDB"));
    QCOMPARE(bytes.size(), 3680 + 3 * 7);
}

// The first line of a paired export for a few cells at the left of a black canvas.
void TestWriters::paired_data()
{
    QTest::addColumn<QList<quint32>>("column0and1");   // (0,0), (0,1), (1,0), (1,1)
    QTest::addColumn<QByteArray>("ansiLine");
    QTest::addColumn<QByteArray>("pcbLine");
    QTest::addColumn<int>("downgrades");

    QTest::newRow("light red over red")
        << QList<quint32>{0x0000FF, 0x000080, 0, 0}
        << kEsc + "[1;31;41m\xDF" + kEsc + "[1;37;40m" + QByteArray(77, ' ')
        << "@X4C\xDF@X0F" + QByteArray(77, ' ') << 0;
    QTest::newRow("black/black then white/white share one attribute")
        << QList<quint32>{0, 0, 0xFFFFFF, 0xFFFFFF}
        << kEsc + "[1;37;40m \xDB" + QByteArray(76, ' ')
        << "@X0F \xDB" + QByteArray(76, ' ') << 0;
    QTest::newRow("dark grey over light red is downgraded")
        << QList<quint32>{0x808080, 0x0000FF, 0, 0}
        << kEsc + "[1;31;47m\xDC" + kEsc + "[1;37;40m" + QByteArray(77, ' ')
        << "@X7C\xDC@X0F" + QByteArray(77, ' ') << 1;
}

void TestWriters::paired()
{
    QFETCH(QList<quint32>, column0and1);
    QFETCH(QByteArray, ansiLine);
    QFETCH(QByteArray, pcbLine);
    QFETCH(int, downgrades);
    const Canvas c = canvasWith({{0, 0, column0and1[0]}, {0, 1, column0and1[1]},
                                 {1, 0, column0and1[2]}, {1, 1, column0and1[3]}});
    const ExportResult ansi = write_export(ExportFormat::Ansi23, c);
    const ExportResult pcb = write_export(ExportFormat::Pcb23, c);
    QCOMPARE(lines(ansi.bytes).first(), ansiLine);
    QCOMPARE(lines(pcb.bytes).first(), pcbLine);
    QCOMPARE(ansi.downgrades, downgrades);
    QCOMPARE(pcb.downgrades, downgrades);
    // Every line starts with its own attribute code.
    QCOMPARE(pcb.bytes.count("@X0F" + kSpace78), 22);
}

void TestWriters::pairedStopsAtFirstInvalidPixel_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("completeLines");
    QTest::addColumn<int>("cellsOnLastLine");
    QTest::newRow("first pixel") << 0 << 0 << 0 << 0;
    QTest::newRow("lower half of a cell") << 5 << 3 << 1 << 5;
    QTest::newRow("last exported pixel") << 77 << 45 << 22 << 77;
}

void TestWriters::pairedStopsAtFirstInvalidPixel()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, completeLines);
    QFETCH(int, cellsOnLastLine);
    // The partial file holds exactly the lines and cells before the bad pixel, no closing code.
    const Canvas c = canvasWith({{x, y, 0x010101}});
    for (ExportFormat f : {ExportFormat::Ansi23, ExportFormat::Pcb23}) {
        const ExportResult r = write_export(f, c);
        QVERIFY(r.invalidColor);
        QCOMPARE(r.invalidAt, QPoint(x, y));
        const QByteArray code = f == ExportFormat::Ansi23 ? kEsc + "[1;37;40m" : QByteArray("@X0F");
        QByteArray expected = repeat(code + kSpace78 + kCrLf, completeLines);
        if (cellsOnLastLine) expected += code + QByteArray(cellsOnLastLine, ' ');
        QCOMPARE(r.bytes, expected);
    }
    QCOMPARE(first_invalid_pixel(c), std::optional<QPoint>(QPoint(x, y)));
}

void TestWriters::marginIsNeverRead_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::newRow("column 78") << QPoint(78, 0);
    QTest::newRow("column 79") << QPoint(79, 20);
    QTest::newRow("row 46") << QPoint(0, 46);
    QTest::newRow("row 47") << QPoint(40, 47);
}

void TestWriters::marginIsNeverRead()
{
    QFETCH(QPoint, at);
    const Canvas clean = canvasWith({});
    const Canvas dirty = canvasWith({{at.x(), at.y(), 0x010101}});
    for (const auto &info : export_formats())
        QCOMPARE(write_export(info.format, dirty).bytes, write_export(info.format, clean).bytes);
    QVERIFY(!first_invalid_pixel(dirty));
    QVERIFY(!paired_downgrade_check(dirty).invalidAt);
}

void TestWriters::pcbCodesSitWhereAnsiSequencesSit()
{
    const Canvas c = randomConsoleCanvas(7);
    // The glyph index before which each code stands, in both files.
    auto codePositions = [](const QByteArray &b, char lead, int codeLength) {
        QList<int> pos;
        int glyphs = 0;
        for (int i = 0; i < b.size();) {
            if (b[i] == lead) { pos << glyphs; i += codeLength; continue; }
            if (b[i] != '\r' && b[i] != '\n') ++glyphs;
            ++i;
        }
        return pos;
    };
    const QByteArray ansi = write_export(ExportFormat::Ansi23, c).bytes;
    const QByteArray pcb = write_export(ExportFormat::Pcb23, c).bytes;
    // The closing codes differ in length; compare the bodies before them.
    const QByteArray ansiBody = ansi.left(ansi.lastIndexOf(kEsc + "[0;37;40m"));
    const QByteArray pcbBody = pcb.left(pcb.lastIndexOf("@X07"));
    const QList<int> positions = codePositions(pcbBody, '@', 4);
    QVERIFY(positions.size() > 23);
    QCOMPARE(positions, codePositions(ansiBody, '\x1b', 10));
    // Background digits never exceed 7, hex digits are upper case.
    for (int i = pcbBody.indexOf("@X"); i >= 0; i = pcbBody.indexOf("@X", i + 1)) {
        QVERIFY(pcbBody[i + 2] >= '0' && pcbBody[i + 2] <= '7');
        QVERIFY(QByteArray("0123456789ABCDEF").contains(pcbBody[i + 3]));
    }
}

void TestWriters::downgradeCountMatchesCheck()
{
    for (quint32 seed : {1u, 2u, 3u}) {
        const Canvas c = randomConsoleCanvas(seed);
        const PairedCheck check = paired_downgrade_check(c);
        QVERIFY(!check.invalidAt);
        QVERIFY(check.downgrades > 0);
        QCOMPARE(write_export(ExportFormat::Ansi23, c).downgrades, check.downgrades);
        QCOMPARE(write_export(ExportFormat::Pcb23, c).downgrades, check.downgrades);
        QCOMPARE(downgraded_cells(c).size(), check.downgrades);
    }
    // Two cells of two different bright colours count 2; white over white does not count.
    const Canvas c = canvasWith({{0, 0, 0x808080}, {0, 1, 0x0000FF}, {3, 4, 0xFFFFFF}, {3, 5, 0x00FFFF},
                                 {6, 0, 0xFFFFFF}, {6, 1, 0xFFFFFF}});
    QCOMPARE(paired_downgrade_check(c).downgrades, 2);
    QCOMPARE(downgraded_cells(c), (QList<QPoint>{{0, 0}, {3, 4}}));
    // The marks go on past a pixel outside the 16 colours, where the exports stop.
    const Canvas stopped = canvasWith({{1, 0, 0x010101}, {3, 4, 0xFFFFFF}, {3, 5, 0x00FFFF}});
    QCOMPARE(downgraded_cells(stopped), (QList<QPoint>{{3, 4}}));
}

void TestWriters::basicCellLines_data()
{
    QTest::addColumn<quint32>("upper");
    QTest::addColumn<quint32>("lower");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("black over black") << 0x000000u << 0x000000u << QByteArray("Color 7,0: Print \" \";");
    QTest::newRow("light red twice") << 0x0000FFu << 0x0000FFu << QByteArray("Color 12,0 : Print \"\xDB\";");
    QTest::newRow("red over light red") << 0x000080u << 0x0000FFu << QByteArray("Color 12,4: Print \"\xDC\";");
    QTest::newRow("light red over red") << 0x0000FFu << 0x000080u << QByteArray("Color 12,4: Print \"\xDF\";");
    QTest::newRow("dark grey over light red") << 0x808080u << 0x0000FFu << QByteArray("Color 12,0: Print \"\xDC\";");
    QTest::newRow("both normal") << 0x800000u << 0x008000u << QByteArray("Color 2,1: Print \"\xDC\";");
    QTest::newRow("white over yellow") << 0xFFFFFFu << 0x00FFFFu << QByteArray("Color 14,7: Print \"\xDC\";");
}

void TestWriters::basicCellLines()
{
    QFETCH(quint32, upper);
    QFETCH(quint32, lower);
    QFETCH(QByteArray, line);
    const ExportResult r = write_export(ExportFormat::Bas23, canvasWith({{0, 0, upper}, {0, 1, lower}}));
    const QList<QByteArray> l = lines(r.bytes);
    QCOMPARE(l.at(3), line);
    QCOMPARE(l.size() - 1, 1821);   // the last split part is the empty text after the final CR LF
    QCOMPARE(l.at(1820), QByteArray("End Sub"));
    QVERIFY(r.bytes.endsWith("End Sub\r\n"));
    QVERIFY(!r.invalidColor);
}

void TestWriters::basicInvalidPixelsCarryPreviousNumbers()
{
    // An invalid upper pixel in the very first cell uses number 0: black upper over light red.
    QList<QByteArray> l = lines(write_export(ExportFormat::Bas23, canvasWith({{0, 0, 0x010101}, {0, 1, 0x0000FF}})).bytes);
    QCOMPARE(l.at(3), QByteArray("Color 12,0: Print \"\xDC\";"));

    // The previous numbers carry across a line end: the last cell of line 0 is red over yellow,
    // the first cell of line 1 has two invalid (different) pixels and reuses 4 over 14.
    l = lines(write_export(ExportFormat::Bas23, canvasWith({{77, 0, 0x000080}, {77, 1, 0x00FFFF},
                                                            {0, 2, 0x010101}, {0, 3, 0x020202}})).bytes);
    QCOMPARE(l.at(3 + 77), QByteArray("Color 14,4: Print \"\xDC\";"));
    QCOMPARE(l.at(3 + 78), QByteArray("Color 7,0: Print \"\""));
    QCOMPARE(l.at(3 + 79), QByteArray("Color 14,4: Print \"\xDC\";"));

    // Equal numbers from different pixel values take the rows for unequal colours:
    // an invalid upper pixel after a light red one, over light red, is "both bright".
    l = lines(write_export(ExportFormat::Bas23, canvasWith({{0, 0, 0x0000FF}, {0, 1, 0x0000FF},
                                                            {1, 0, 0x123456}, {1, 1, 0x0000FF}})).bytes);
    QCOMPARE(l.at(4), QByteArray("Color 12,4: Print \"\xDC\";"));
    // Two equal invalid pixels are "the same colour": a block in the carried lower number.
    l = lines(write_export(ExportFormat::Bas23, canvasWith({{0, 0, 0x000080}, {0, 1, 0x008000},
                                                            {1, 0, 0x123456}, {1, 1, 0x123456}})).bytes);
    QCOMPARE(l.at(4), QByteArray("Color 2,0 : Print \"\xDB\";"));
}

void TestWriters::singleCellFormatsShape()
{
    const Canvas c = canvasWith({{0, 0, 0x0000FF}, {1, 0, 0x0000FF}, {0, 1, 0x123456}, {77, 45, 0xFFFFFF}});

    // PCBoard, one pixel per cell: the code before a block whenever the colour changes, across
    // line ends; a bare block for a pixel outside the 16 colours.
    const QByteArray pcb = write_export(ExportFormat::Pcb46, c).bytes;
    QVERIFY(pcb.startsWith("@X0C\xDB\xDB@X00\xDB"));
    const QList<QByteArray> pl = lines(pcb);
    QCOMPARE(pl.size() - 1, 46);
    QCOMPARE(pl.at(1), kBlock78);
    QCOMPARE(pl.at(45), QByteArray(77, char(0xDB)) + "@X0F\xDB");
    QVERIFY(pcb.endsWith("\xDB\r\n"));

    // BASIC, one pixel per cell: a full block per cell, a line-end line per pixel row.
    // The head is four lines: the call, Sub, Width 80, 50 and CLS.
    const QList<QByteArray> bl = lines(write_export(ExportFormat::Bas46, c).bytes);
    QCOMPARE(bl.size() - 1, 4 + 46 * 79 + 1);
    QCOMPARE(bl.at(2), QByteArray("Width 80, 50"));
    QCOMPARE(bl.at(4), QByteArray("Color 12,0 : Print \"\xDB\";"));
    QCOMPARE(bl.at(6), QByteArray("Color 0,0 : Print \"\xDB\";"));
    QCOMPARE(bl.at(4 + 78), QByteArray("Color 7,0: Print \"\""));
    QCOMPARE(bl.at(4 + 79), QByteArray("Color 0,0 : Print \"\xDB\";"));   // invalid: the previous number
    QCOMPARE(bl.at(4 + 46 * 79 - 2), QByteArray("Color 15,0 : Print \"\xDB\";"));
    QCOMPARE(bl.at(4 + 46 * 79), QByteArray("End Sub"));
}

void TestWriters::formatTable()
{
    QCOMPARE(export_formats().size(), std::size_t(7));
    QCOMPARE(export_format_by_cli_name("ice23")->format, ExportFormat::Ice23);
    // iCE needs no paired reduction (nothing is downgraded), BASIC never gets a SAUCE record,
    // iCE always has one.
    QVERIFY(!export_format_info(ExportFormat::Ice23).pairedReduction);
    QVERIFY(!export_format_info(ExportFormat::Ice23).reportsDowngrades);
    QVERIFY(export_format_info(ExportFormat::Ansi23).pairedReduction);
    QCOMPARE(export_format_info(ExportFormat::Ice23).sauce, SauceUse::Always);
    QCOMPARE(export_format_info(ExportFormat::Bas23).sauce, SauceUse::Never);
    QCOMPARE(export_format_info(ExportFormat::Bas46).sauce, SauceUse::Never);
    QCOMPARE(QByteArray(export_format_info(ExportFormat::Ansi23).dialogCaption), QByteArray("Output to ANSI Code [23 line]"));
    QCOMPARE(QByteArray(export_format_info(ExportFormat::Ansi46).emptyNameMessage), QByteArray("Null filename?"));
    QVERIFY(!export_format_info(ExportFormat::Bas23).emptyNameMessage);
    QCOMPARE(export_format_by_cli_name("pcb46")->format, ExportFormat::Pcb46);
    QVERIFY(!export_format_by_cli_name("ans"));
}

// iCE cells: the first cell of line 0 over a black canvas, then the black cell's code. Any of
// the 16 colours is a background (bright ones by blink, SGR 5), so no cell is downgraded.
void TestWriters::iceCells_data()
{
    QTest::addColumn<quint32>("upper");
    QTest::addColumn<quint32>("lower");
    QTest::addColumn<QByteArray>("cell");
    QTest::newRow("light blue over yellow") << 0xFF0000u << 0x00FFFFu << kEsc + "[0;1;5;33;44m\xDC";
    QTest::newRow("white over dark grey") << 0xFFFFFFu << 0x808080u << kEsc + "[0;1;5;30;47m\xDC";
    QTest::newRow("dark grey over white") << 0x808080u << 0xFFFFFFu << kEsc + "[0;1;5;37;40m\xDC";
    QTest::newRow("red over light red") << 0x000080u << 0x0000FFu << kEsc + "[0;1;31;41m\xDC";
    QTest::newRow("light red over red") << 0x0000FFu << 0x000080u << kEsc + "[0;1;31;41m\xDF";
    QTest::newRow("blue over green") << 0x800000u << 0x008000u << kEsc + "[0;32;44m\xDC";
    QTest::newRow("dark grey twice") << 0x808080u << 0x808080u << kEsc + "[0;1;30;40m\xDB";
}

void TestWriters::iceCells()
{
    QFETCH(quint32, upper);
    QFETCH(quint32, lower);
    QFETCH(QByteArray, cell);
    const ExportResult r = write_export(ExportFormat::Ice23, canvasWith({{0, 0, upper}, {0, 1, lower}}));
    const QByteArray expected = cell + kEsc + "[0;1;37;40m ";
    QCOMPARE(r.bytes.left(expected.size()), expected);
    QCOMPARE(r.downgrades, 0);
    // Every pair of colours is a cell of its own: none is downgraded anywhere.
    const Canvas random = randomConsoleCanvas(upper ^ lower);
    QVERIFY(paired_downgrade_check(random).downgrades > 0);
    QCOMPARE(write_export(ExportFormat::Ice23, random).downgrades, 0);
}

// The terminal form: the first line of a canvas that is black apart from a few cells in it;
// the other 22 lines are the black line.
void TestWriters::utf8Lines_data()
{
    QTest::addColumn<QList<int>>("cells");   // upper, lower colour of cells 0, 1, ... of line 0
    QTest::addColumn<QByteArray>("line");

    const QByteArray full("\xE2\x96\x88"), lower("\xE2\x96\x84"), upper("\xE2\x96\x80");
    const QByteArray reset("\x1b[0m\n");
    auto spaces = [](int n) { return QByteArray(n, ' '); };
    QTest::newRow("black") << QList<int>{} << "\x1b[40m" + spaces(78) + reset;
    QTest::newRow("bright over normal: upper half")
        << QList<int>{12, 4} << "\x1b[91;41m" + upper + "\x1b[40m" + spaces(77) + reset;
    QTest::newRow("normal over bright: lower half")
        << QList<int>{7, 8} << "\x1b[90;47m" + lower + "\x1b[40m" + spaces(77) + reset;
    QTest::newRow("both bright: bright background, no downgrade")
        << QList<int>{8, 12} << "\x1b[91;100m" + lower + "\x1b[40m" + spaces(77) + reset;
    QTest::newRow("both normal") << QList<int>{1, 6} << "\x1b[33;44m" + lower + "\x1b[40m" + spaces(77) + reset;
    QTest::newRow("equal colours: full block, foreground only")
        << QList<int>{15, 15, 1, 1, 2, 2} << "\x1b[97m" + full + "\x1b[34m" + full + "\x1b[32m" + full + "\x1b[40m" + spaces(75) + reset;
    QTest::newRow("same colours again: no sequence")
        << QList<int>{4, 12, 4, 12} << "\x1b[91;41m" + lower + lower + "\x1b[40m" + spaces(76) + reset;
    QTest::newRow("only the part that changes")
        << QList<int>{4, 12, 2, 12, 2, 2} << "\x1b[91;41m" + lower + "\x1b[42m" + lower + "\x1b[32m" + full + "\x1b[40m" + spaces(75) + reset;
    QTest::newRow("black after a full block keeps its foreground")
        << QList<int>{14, 14, 0, 0, 14, 14} << "\x1b[93m" + full + "\x1b[40m " + full + spaces(75) + reset;
}

void TestWriters::utf8Lines()
{
    QFETCH(QList<int>, cells);
    QFETCH(QByteArray, line);
    QImage image(Canvas::Width, Canvas::Height, QImage::Format_RGB32);
    image.fill(console_rgb(0));
    for (int i = 0; i + 1 < cells.size(); i += 2) {
        image.setPixel(i / 2, 0, console_rgb(cells[i]));
        image.setPixel(i / 2, 1, console_rgb(cells[i + 1]));
    }
    image.setPixel(78, 0, console_rgb(15));   // the margin is never written
    image.setPixel(0, 46, console_rgb(15));
    Canvas canvas;
    canvas.setBasePicture(image);
    const ExportResult result = write_utf8_screen(canvas);
    QVERIFY(!result.invalidColor);
    const QByteArray black = "\x1b[40m" + QByteArray(78, ' ') + "\x1b[0m\n";
    QCOMPARE(result.bytes, line + black.repeated(22));
    QCOMPARE(result.downgrades, 0);
}

void TestWriters::utf8StopsAtInvalidPixelWithColoursReset()
{
    const Canvas canvas = canvasWith({{0, 0, 0x0000FF}, {2, 3, 0x010101}});
    const ExportResult result = write_utf8_screen(canvas);
    QVERIFY(result.invalidColor);
    QCOMPARE(result.invalidAt, QPoint(2, 3));
    QCOMPARE(result.bytes, "\x1b[91;40m\xE2\x96\x80" + QByteArray(77, ' ') + "\x1b[0m\n"
                               + "\x1b[40m  \x1b[0m\n");
}

QTEST_GUILESS_MAIN(TestWriters)
#include "tst_writers.moc"
