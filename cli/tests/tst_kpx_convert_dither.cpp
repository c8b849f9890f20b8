// SPDX-License-Identifier: MIT
// kpx-convert's reduction options (--dither, --brightness, --contrast, --fit, --paired) and
// batch conversion (--out-dir), run as a separate process on real files.
#include "tests/fixtures/files.h"
#include "core/canvas/canvas.h"
#include "core/color/consolecolor.h"
#include "core/export/writers.h"
#include "core/imaging/dither.h"
#include "core/imaging/tests/hostilefixture.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kpx;

namespace {

// Runs kpx-convert as a child process on pictures made on the spot and compares the files it
// writes with what the export code linked into the test gives for the same canvas. The expected
// side repeats the converter's work: colourful() makes the photo's pixels again,
// reduce_to_console() reduces them, and the writers turn the canvas into bytes. The photo saved by
// initTestCase() is shared by later cases, so that step has to come first. The batch cases look at
// which files appear, how many lines reach standard error and the exit status: 1 for refused
// arguments, 2 for an unreadable input, 4 for an output that is not written.
struct Run {
    // Stays -1 when the process does not finish in time, and convert() sets -2 when it ends by a
    // crash, so neither can pass for a real exit status.
    int exitCode = -1;
    QByteArray out, err;
};

// Blocks until the converter ends, at most 60 seconds. On a timeout it returns the untouched Run,
// with both outputs empty, and the caller's comparison of the exit code then fails.
Run convert(const QStringList &args)
{
    QProcess p;
    p.start(QDir(qEnvironmentVariable("KPX_BIN_DIR")).filePath(QStringLiteral("kpx-convert")), args);
    Run r;
    if (!p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The pixels depend on nothing but the size and the position, so calling this again with the same
// size gives the picture that was saved to disk, with no need to load it. Red grows to the right,
// green downwards, and blue repeats: at 80 x 48, pixel (10, 20) is 2550 / 80 = 31 red, 5100 / 48 =
// 106 green and 200 blue.
QImage colourful(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, (x * y) % 256));
    return img;
}

using testing::read_all;

// Keeps the bytes of the result only; pairedCells() calls write_export() itself.
QByteArray export_of(const Canvas &canvas, ExportFormat format)
{
    return write_export(format, canvas).bytes;
}

} // namespace

// QtTest runs the slots in the order they are declared, and feeds each one that has a _data
// partner row by row. The folder is shared by all of them, so names such as out.ans are written
// over from one row to the next.
class TstKpxConvertDither : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsResample_data();
    void sameAsResample();
    void brightnessEndPoints();
    void fitShrinksToExportedArea();
    void fitLeavesSmallPictures();
    void badValues_data();
    void badValues();
    void helpListsOptions();
    void pairedCells_data();
    void pairedCells();
    void batch();
    void batchRefusals_data();
    void batchRefusals();
    void hostileBatch();
    void outputIntoItsOwnInputs_data();
    void outputIntoItsOwnInputs();
    void batchClearsAbandonedTemporaries();
    void closedStandardOutput();

private:
    // Removes the folder with everything in it when the test object goes, so the cases leave their
    // files behind without tidying up.
    QTemporaryDir m_dir;
    QString m_photo;   // 80 x 48, many colours
};

// QtTest calls this before the other slots. If a check in here fails, none of them run, so they
// may rely on the photo being there.
void TstKpxConvertDither::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_photo = m_dir.filePath(QStringLiteral("photo.png"));
    // PNG loses nothing, so the converter reads the same pixels that colourful(80, 48) gives the
    // expected side. A lossy format would break the byte comparisons.
    QVERIFY(colourful(80, 48).save(m_photo));
}

// The file is exactly what the program writes after Resample with the same settings.
void TstKpxConvertDither::sameAsResample_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("background");
    QTest::addColumn<QString>("palette");
    // The position in this list is cast to DitherMethod further down, so the order has to follow
    // that enum: "floyd" is 1, "best" is 8. The assertion below notices a method added or removed,
    // but not two that changed places.
    const char *names[] = {"none", "floyd", "stucki", "burkes", "sierra", "stevenson", "jarvis", "ordered", "best"};
    static_assert(std::size(names) == kDitherMethodCount);
    for (int m = 0; m < kDitherMethodCount; ++m) QTest::newRow(names[m]) << QString::fromLatin1(names[m]) << m << 0 << 0 << 0 << QString();
    QTest::newRow("jarvis +250/-100 on blue") << QStringLiteral("jarvis") << 6 << 250 << -100 << 1 << QString();
    // An empty name leaves --dither out of the command line. The expected side then uses method 0,
    // "none", with the same brightness.
    QTest::newRow("brightness alone means none") << QString() << 0 << -300 << 0 << 0 << QString();
    // Aimed at the colours the screen will be shown in, as with View > Display Palette.
    for (const DisplayPalette &p : kDisplayPalettes)
        for (int m : {1, 8})
            QTest::addRow("%s, %s", names[m], p.name) << QString::fromLatin1(names[m]) << m << 0 << 0 << 0 << QString::fromLatin1(p.name);
    QTest::newRow("floyd, VGA in capitals") << QStringLiteral("floyd") << 1 << 0 << 0 << 0 << QStringLiteral("VGA");
}

// Builds the command line from the row, leaving out each option at its neutral value, then does
// the same reduction in this process and compares the bytes. A last run with --check uses the same
// options again.
void TstKpxConvertDither::sameAsResample()
{
    QFETCH(QString, name);
    QFETCH(int, method);
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(int, background);
    QFETCH(QString, palette);
    const QString out = m_dir.filePath(QStringLiteral("out.ans"));
    // The format pair has to stay at the front: the --check run at the end drops the first two
    // entries to get rid of it.
    QStringList args = {QStringLiteral("--format"), QStringLiteral("ans46"), QStringLiteral("--background"), QString::number(background)};
    if (!name.isEmpty()) args << QStringLiteral("--dither") << name;
    // Brightness is joined with an equals sign and contrast is passed as a separate argument, so
    // both spellings are tried, each with a negative number in one of the rows.
    if (brightness) args << QStringLiteral("--brightness=%1").arg(brightness);
    if (contrast) args << QStringLiteral("--contrast") << QString::number(contrast);
    if (!palette.isEmpty()) args << QStringLiteral("--palette") << palette;
    // The << operator appends to args itself, not to a copy. From here on the list ends with the
    // photo and the output path.
    const Run r = convert(args << m_photo << out);
    QCOMPARE(r.exitCode, 0);

    Canvas canvas;
    canvas.setBackgroundColor(console_rgb(background));
    canvas.setBasePicture(colourful(80, 48));
    // This comes before the reduction because reduce_to_console() is given basePicture() as it
    // stands after this call. The reduced picture then goes back in as the new base.
    canvas.makeDrawnImageBase();
    DitherTuning aim;
    // Names are looked up without regard to case, as the row with "VGA" in capitals expects. An
    // empty name stands for the default palette, as leaving out --palette does.
    aim.palette = palette.isEmpty() ? kDefaultDisplayPalette : *display_palette_named(palette);
    canvas.setBasePicture(reduce_to_console(canvas.basePicture(), DitherMethod(method), brightness, contrast, CellPairing::Free, aim));
    QCOMPARE(read_all(out), export_of(canvas, ExportFormat::Ansi46));
    // Another palette makes another file (the photo's colours are matched differently).
    if (!palette.isEmpty() && aim.palette != DisplayPaletteId::Windows) {
        // This run passes no --palette. The rows that name a palette have brightness, contrast and
        // background at 0, so the palette is the one thing that differs between the two files.
        const QString windows = m_dir.filePath(QStringLiteral("windows.ans"));
        QCOMPARE(convert({QStringLiteral("--format"), QStringLiteral("ans46"), QStringLiteral("--dither"), name, m_photo, windows}).exitCode, 0);
        QVERIFY(read_all(windows) != read_all(out));
    }

    // And the check finds nothing left to reduce.
    args.remove(0, 2);
    // Takes off the output path that was appended for the first run, since --check gets an input
    // only. The photo stays as the last argument.
    args.removeLast();
    const Run check = convert(QStringList{QStringLiteral("--check")} + args);
    QCOMPARE(check.exitCode, 0);
    QVERIFY(check.out.startsWith("reduction_needed=no\n"));
}

// At either end of the range the brightness swamps the photo: +1000 has to give white (15) in
// every cell and -1000 black (0), with no stray dots from the ordered pattern. The expected file
// therefore comes from a picture of one flat colour.
void TstKpxConvertDither::brightnessEndPoints()
{
    for (auto [value, colour] : {std::pair{1000, 15}, {-1000, 0}}) {
        const QString out = m_dir.filePath(QStringLiteral("end.pcb"));
        const Run r = convert({QStringLiteral("--format"), QStringLiteral("pcb23"), QStringLiteral("--dither"),
                               QStringLiteral("ordered"), QStringLiteral("--brightness"), QString::number(value), m_photo, out});
        QCOMPARE(r.exitCode, 0);
        QImage flat(80, 48, QImage::Format_RGB32);
        flat.fill(console_rgb(colour));
        Canvas canvas;
        canvas.setBasePicture(flat);
        QCOMPARE(read_all(out), export_of(canvas, ExportFormat::Pcb23));
    }
}

void TstKpxConvertDither::fitShrinksToExportedArea()
{
    // 200 x 100, white: kept at 2:1 it becomes 78 x 39, centred in the exported 78 x 46 over
    // the blue background.
    QImage big(200, 100, QImage::Format_RGB32);
    big.fill(Qt::white);
    const QString in = m_dir.filePath(QStringLiteral("big.png"));
    QVERIFY(big.save(in));
    const QString out = m_dir.filePath(QStringLiteral("fit.ans"));
    const Run r = convert({QStringLiteral("--format"), QStringLiteral("ans46"), QStringLiteral("--fit"),
                           QStringLiteral("--background"), QStringLiteral("1"), QStringLiteral("--dither"),
                           QStringLiteral("floyd"), in, out});
    QCOMPARE(r.exitCode, 0);
    // Starts out transparent so that the canvas background shows wherever the white is not
    // painted. A picture filled with a colour would hide the blue that the test looks for.
    QImage expected(78, 46, QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    // The free height is 46 - 39 = 7 rows, and half of that rounds down to 3: rows 0 to 2 and 42
    // to 45 stay blue, rows 3 to 41 are white. The painter is a temporary, so it has finished with
    // the image before the canvas takes it.
    QPainter(&expected).fillRect(0, 3, 78, 39, Qt::white);
    Canvas canvas;
    canvas.setBackgroundColor(console_rgb(1));
    canvas.setBasePicture(expected);
    QCOMPARE(read_all(out), export_of(canvas, ExportFormat::Ansi46));

    // Without --fit the same picture is cut, and a photo needs a reduction.
    const Run cut = convert({QStringLiteral("--check"), in});
    QCOMPARE(cut.exitCode, 0);
    QVERIFY(cut.out.startsWith("reduction_needed=no\n"));
    const QString photo = m_dir.filePath(QStringLiteral("bigphoto.png"));
    QVERIFY(colourful(400, 300).save(photo));
    // Status 3 says that a reduction is needed. Shrinking alone does not bring the photo's colours
    // down to the 16, but the same command with a dither method does, and ends with 0.
    QCOMPARE(convert({QStringLiteral("--check"), QStringLiteral("--fit"), photo}).exitCode, 3);
    QCOMPARE(convert({QStringLiteral("--check"), QStringLiteral("--fit"), QStringLiteral("--dither"), QStringLiteral("sierra"), photo}).exitCode, 0);
}

void TstKpxConvertDither::fitLeavesSmallPictures()
{
    // Pictures that already fit are not enlarged: the output equals the one without --fit.
    const QString a = m_dir.filePath(QStringLiteral("a.ans")), b = m_dir.filePath(QStringLiteral("b.ans"));
    const QString in = m_dir.filePath(QStringLiteral("small.png"));
    // 30 x 20 lies inside the exported 78 x 46 both ways, so --fit has nothing to shrink.
    QVERIFY(colourful(30, 20).save(in));
    QCOMPARE(convert({QStringLiteral("--format"), QStringLiteral("ans46"), QStringLiteral("--dither"), QStringLiteral("burkes"), in, a}).exitCode, 0);
    QCOMPARE(convert({QStringLiteral("--format"), QStringLiteral("ans46"), QStringLiteral("--dither"), QStringLiteral("burkes"), QStringLiteral("--fit"), in, b}).exitCode, 0);
    QCOMPARE(read_all(a), read_all(b));
}

void TstKpxConvertDither::badValues_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown method") << QStringList{QStringLiteral("--dither"), QStringLiteral("atkinson")};
    // badValues() puts the photo's path straight after these arguments, so the path is what
    // follows --dither here. The "palette missing" row works the same way.
    QTest::newRow("method missing") << QStringList{QStringLiteral("--dither")};
    // One step past the limit. brightnessEndPoints() shows that 1000 and -1000 themselves are
    // accepted.
    QTest::newRow("brightness too high") << QStringList{QStringLiteral("--brightness"), QStringLiteral("1001")};
    QTest::newRow("contrast too low") << QStringList{QStringLiteral("--contrast=-1001")};
    QTest::newRow("contrast not a number") << QStringList{QStringLiteral("--contrast"), QStringLiteral("high")};
    QTest::newRow("unknown palette") << QStringList{QStringLiteral("--dither"), QStringLiteral("floyd"), QStringLiteral("--palette"), QStringLiteral("ega")};
    QTest::newRow("palette caption is no name") << QStringList{QStringLiteral("--palette"), QStringLiteral("DOS / VGA")};
    QTest::newRow("palette missing") << QStringList{QStringLiteral("--palette")};
}

void TstKpxConvertDither::badValues()
{
    QFETCH(QStringList, args);
    // With --check no output name is needed, so the bad value is the only thing wrong with the
    // command line.
    const Run r = convert(QStringList{QStringLiteral("--check")} + args + QStringList{m_photo});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY(!r.err.isEmpty());
}

void TstKpxConvertDither::helpListsOptions()
{
    const Run r = convert({QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    for (const char *s : {"--dither", "--brightness", "--contrast", "--fit", "stevenson", "ordered", "best", "--paired",
                          "--no-paired", "--out-dir", "--palette", "windows-terminal", "xterm", "vga"})
        QVERIFY2(r.out.contains(s), s);
}

// Paired cells: on by itself for the paired formats, --paired / --no-paired to choose; the file
// is the program's export of the canvas reduced the same way.
void TstKpxConvertDither::pairedCells_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("paired");
    // An empty flag, meaning that neither option is passed. It is not the dither method "none",
    // which the bas23 row gives as a string.
    const QString none;
    const QString on = QStringLiteral("--paired"), off = QStringLiteral("--no-paired");
    QTest::newRow("ans23 pairs by itself") << "ans23" << "floyd" << none << true;
    QTest::newRow("ans23 --no-paired") << "ans23" << "floyd" << off << false;
    QTest::newRow("pcb23 pairs by itself") << "pcb23" << "jarvis" << none << true;
    QTest::newRow("bas23 pairs by itself") << "bas23" << "none" << none << true;
    QTest::newRow("ans46 free by itself") << "ans46" << "floyd" << none << false;
    QTest::newRow("ans46 --paired") << "ans46" << "floyd" << on << true;
    QTest::newRow("best ans23") << "ans23" << "best" << none << true;
    QTest::newRow("best ans23 --no-paired") << "ans23" << "best" << off << false;
    QTest::newRow("best pcb46") << "pcb46" << "best" << none << false;
}

// The expected pairing comes from the row and not from the format, so a change to a format's
// default shows up here as a difference in the bytes.
void TstKpxConvertDither::pairedCells()
{
    QFETCH(QString, format);
    QFETCH(QString, method);
    QFETCH(QString, flag);
    QFETCH(bool, paired);
    const ExportFormatInfo *info = export_format_by_cli_name(format.toLatin1());
    QVERIFY(info);
    const QString out = m_dir.filePath(QStringLiteral("paired.out"));
    QStringList args = {QStringLiteral("--format"), format, QStringLiteral("--dither"), method};
    if (!flag.isEmpty()) args << flag;
    const Run r = convert(args << m_photo << out);
    QCOMPARE(r.exitCode, 0);

    // As in sameAsResample_data(), the index in this list becomes the DitherMethod, so both lists
    // have to change together with the enum.
    const QStringList names = {"none", "floyd", "stucki", "burkes", "sierra", "stevenson", "jarvis", "ordered", "best"};
    Canvas canvas;
    canvas.setBasePicture(colourful(80, 48));
    canvas.makeDrawnImageBase();
    canvas.setBasePicture(reduce_to_console(canvas.basePicture(), DitherMethod(names.indexOf(method)), 0, 0,
                                            paired ? CellPairing::Paired : CellPairing::Free));
    const ExportResult expected = write_export(info->format, canvas);
    QCOMPARE(read_all(out), expected.bytes);
    // The picture has cells of two bright colours: only the free reduction leaves them.
    QCOMPARE(paired_conflicts(canvas.basePicture()) == 0, paired);
    // Formats that do not report downgrades are left out. For the others, the warning has to
    // appear exactly when the cells were reduced freely, because only then are there conflicts to
    // report.
    if (info->reportsDowngrades) QCOMPARE(r.err.contains("downgrade"), !paired);
}

// Many inputs in one run: each written as DIR/<name><extension> exactly as one run would write
// it; an input that cannot be read is one line on standard error, the others are written, and
// the exit status is the highest.
void TstKpxConvertDither::batch()
{
    QTemporaryDir outDir;
    QStringList inputs;
    for (int i = 0; i < 5; ++i) {
        inputs += m_dir.filePath(QStringLiteral("batch%1.png").arg(i));
        // Five different sizes, from 40 x 30 up to 80 x 42, so that an output written under
        // another input's name would not match.
        QVERIFY(colourful(40 + i * 10, 30 + i * 3).save(inputs.last()));
    }
    const QString broken = m_dir.filePath(QStringLiteral("broken.png"));
    {
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const QStringList options = {QStringLiteral("--format"), QStringLiteral("pcb23"), QStringLiteral("--dither"), QStringLiteral("sierra")};
    // The broken file goes in third, after two good ones and before three, which shows that the
    // batch carries on after a failure.
    const Run r = convert(options + QStringList{QStringLiteral("--out-dir"), outDir.path()} + inputs.mid(0, 2) + QStringList{broken} + inputs.mid(2));
    QCOMPARE(r.exitCode, 2);
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains("broken.png"), lines[0].constData());
    // Five files for six inputs: nothing is left under the broken picture's name, not even an
    // empty file.
    QCOMPARE(QDir(outDir.path()).entryList(QDir::Files).size(), inputs.size());
    for (int i = 0; i < inputs.size(); ++i) {
        // Each round writes over this file, and it is compared before the next round starts.
        const QString single = m_dir.filePath(QStringLiteral("single.pcb"));
        QCOMPARE(convert(options + QStringList{inputs[i], single}).exitCode, 0);
        QCOMPARE(read_all(QDir(outDir.path()).filePath(QStringLiteral("batch%1.PCB").arg(i))), read_all(single));
    }

    // All good: status 0, nothing on standard error.
    QTemporaryDir second;
    const Run ok = convert(options + QStringList{QStringLiteral("--out-dir"), second.path()} + inputs);
    QCOMPARE(ok.exitCode, 0);
    QVERIFY2(ok.err.isEmpty(), ok.err.constData());
}

void TstKpxConvertDither::batchRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // The real folders are not known while the rows are built, because the output folder is made
    // anew for each row. batchRefusals() puts the paths in place of these marks.
    const QString photo = QStringLiteral("@photo"), dir = QStringLiteral("@dir");
    QTest::newRow("no input") << QStringList{QStringLiteral("--format"), QStringLiteral("ans23"), QStringLiteral("--out-dir"), dir} << 1;
    QTest::newRow("with --check") << QStringList{QStringLiteral("--check"), QStringLiteral("--out-dir"), dir, photo} << 1;
    QTest::newRow("no such folder") << QStringList{QStringLiteral("--format"), QStringLiteral("ans23"), QStringLiteral("--out-dir"),
                                                   QStringLiteral("@dir/missing"), photo} << 4;
    // Two inputs of one name: the first is written, the second refused.
    QTest::newRow("same name twice") << QStringList{QStringLiteral("--format"), QStringLiteral("ans23"), QStringLiteral("--dither"),
                                                    QStringLiteral("floyd"), QStringLiteral("--out-dir"), dir, photo,
                                                    QStringLiteral("@same/photo.png")} << 4;
}

void TstKpxConvertDither::batchRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QTemporaryDir outDir;
    const QString same = m_dir.filePath(QStringLiteral("same"));
    QVERIFY(QDir().mkpath(same));
    QVERIFY(colourful(10, 10).save(same + QStringLiteral("/photo.png")));
    for (QString &a : args) {
        // The marks are replaced wherever they occur in an argument, so "@dir/missing" becomes a
        // path inside the new folder. The @ keeps the plain "photo.png" in "@same/photo.png" from
        // being taken for a mark.
        a.replace(QStringLiteral("@photo"), m_photo);
        a.replace(QStringLiteral("@dir"), outDir.path());
        a.replace(QStringLiteral("@same"), same);
    }
    const Run r = convert(args);
    QCOMPARE(r.exitCode, exitCode);
    // The last line break is trimmed first, so no break left means a single line. In the row with
    // the same name twice, the input that was written must therefore stay silent.
    QCOMPARE(r.err.trimmed().count('\n'), 0);   // one line
    QVERIFY(!r.err.isEmpty());
}

// A batch of good pictures among hostile ones: the good ones (an SVG with text among them) are
// written, each hostile one is one line naming it, and nothing stops the batch.
void TstKpxConvertDither::hostileBatch()
{
    QTemporaryDir in, out;
    QStringList inputs;
    for (int i = 0; i < 4; ++i) {
        inputs += in.filePath(QStringLiteral("good%1.png").arg(i));
        QVERIFY(colourful(60 + i, 40).save(inputs.last()));
    }
    const QList<std::pair<QString, QByteArray>> hostile = {
        {QStringLiteral("spin.jpg"), fixture::progressive_jpeg(QSize(4000, 4000), 40000)},
        {QStringLiteral("bomb.svgz"), fixture::gzip("<svg xmlns='http://www.w3.org/2000/svg'>" + QByteArray(40 << 20, ' ') + "</svg>")},
        {QStringLiteral("deep.png"), fixture::png_file(QSize(4096, 4095), 16, 0)},
    };
    for (const auto &[name, bytes] : hostile) {
        QFile f(in.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        // Each one goes in at index 2 and pushes the earlier ones back. The order becomes good0,
        // good1, deep.png, bomb.svgz, spin.jpg, good2, good3, so good pictures follow the refused
        // ones.
        inputs.insert(2, f.fileName());
    }
    QFile svg(in.filePath(QStringLiteral("text.svg")));
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='80' height='40'><rect width='80' height='40' fill='white'/>"
              "<text x='2' y='30' font-size='30'>Hi</text></svg>");
    // The file object lives on while the converter runs, so it has to be closed by hand for the
    // text to be on disk. The files in the loop above close at the end of each round.
    svg.close();
    inputs += svg.fileName();
    const Run r = convert(QStringList{QStringLiteral("--format"), QStringLiteral("ans46"), QStringLiteral("--dither"),
                                      QStringLiteral("floyd"), QStringLiteral("--out-dir"), out.path()} + inputs);
    QCOMPARE(r.exitCode, 2);
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    // Exactly one line for each refused picture: a second message from a decoder, or a complaint
    // about a good picture, would change the count.
    QCOMPARE(lines.size(), hostile.size());
    for (const auto &[name, bytes] : hostile)
        QVERIFY2(r.err.contains(name.toUtf8() + ": "), r.err.constData());
    // The four good PNG files and the SVG.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 5);
    QVERIFY(read_all(out.filePath(QStringLiteral("text.ANS"))).size() > 1000);
}

void TstKpxConvertDither::outputIntoItsOwnInputs_data()
{
    // How B.png's output B.ANS leads to the input screen "in/screen.ans": it is that file
    // (given as an input under the name B.ANS), a hard link to it or a symbolic link to it.
    QTest::addColumn<QString>("how");
    QTest::newRow("the input itself") << "itself";
    QTest::newRow("hard link") << "hard";
    QTest::newRow("symbolic link") << "symbolic";
}

// --out-dir beside the inputs: an export that would replace one of the inputs, whatever names
// or links lead to it, is not written; the others are.
void TstKpxConvertDither::outputIntoItsOwnInputs()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("in")));
    QVERIFY(colourful(20, 10).save(dir.filePath(QStringLiteral("B.png"))));
    QVERIFY(colourful(30, 10).save(dir.filePath(QStringLiteral("C.png"))));
    // In the "itself" row the screen sits right where the export of B.png would go. In the two
    // link rows it lies in a subfolder, and only the link made below has the name B.ANS.
    const QString screenName = dir.filePath(how == QLatin1String("itself") ? QStringLiteral("B.ANS") : QStringLiteral("in/screen.ans"));
    QFile screen(screenName);
    QVERIFY(screen.open(QIODevice::WriteOnly));
    screen.write("\x1b[0mkept\r\n");
    screen.close();
    const QByteArray link = QFile::encodeName(dir.filePath(QStringLiteral("B.ANS")));
    if (how == QLatin1String("hard")) QCOMPARE(::link(QFile::encodeName(screenName).constData(), link.constData()), 0);
    // The target is relative and is resolved from the folder that holds the link, so it leads to
    // in/screen.ans beside B.png.
    if (how == QLatin1String("symbolic")) QCOMPARE(::symlink("in/screen.ans", link.constData()), 0);
    const Run r = convert({QStringLiteral("--format"), QStringLiteral("ans46"), QStringLiteral("--out-dir"), dir.path(),
                           dir.filePath(QStringLiteral("B.png")), screenName, dir.filePath(QStringLiteral("C.png"))});
    QCOMPARE(r.exitCode, 4);
    // Writing through either kind of link would change these bytes, so they show that the screen
    // was left alone. The next check shows that a symbolic link was not replaced by a regular file
    // either.
    QCOMPARE(read_all(screenName), QByteArray("\x1b[0mkept\r\n"));
    QCOMPARE(QFileInfo(QString::fromLocal8Bit(link)).isSymLink(), how == QLatin1String("symbolic"));
    QVERIFY2(r.err.contains("B.ANS is the input"), r.err.constData());
    // C.png comes last on the command line, after the refused output, so its file shows that the
    // batch went on.
    QVERIFY(read_all(dir.filePath(QStringLiteral("C.ANS"))).size() > 100);
}

// What killed writers left in the output folder is cleared once the batch has written its
// files: the abandoned temporary files of the names written, and nothing else (not those of
// a name whose conversion failed, of other names, or recent ones).
void TstKpxConvertDither::batchClearsAbandonedTemporaries()
{
    QTemporaryDir in, out;
    QStringList inputs;
    for (int i = 0; i < 3; ++i) {
        inputs += in.filePath(QStringLiteral("p%1.png").arg(i));
        QVERIFY(colourful(20 + i, 10).save(inputs.last()));
    }
    inputs += in.filePath(QStringLiteral("broken.png"));
    QFile broken(inputs.last());
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("not a picture") > 0);
    broken.close();
    // Both belong to outputs that this batch writes, and both are made ten minutes old below, so
    // these two have to go.
    const QStringList abandoned = {QStringLiteral("p0.ANS.kpx-a1"), QStringLiteral("p2.ANS.kpx-zz9")};
    // One reason to stay for each: broken.png fails to convert, no input is called "other", and
    // the file for p1 has just been written.
    const QStringList kept = {QStringLiteral("broken.ANS.kpx-a1"), QStringLiteral("other.ANS.kpx-a1"), QStringLiteral("p1.ANS.kpx-new")};
    // utimensat() takes the access time first and the modification time second; both are set 600
    // seconds back.
    const timespec longAgo[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    for (const QString &name : abandoned + kept) {
        QFile f(out.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("partial") > 0);
        // Closing comes before the time is set. The buffered bytes are written at this point, and
        // writing them later would make the file look new again.
        f.close();
        if (!name.endsWith(QLatin1String("-new")))
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(f.fileName()).constData(), longAgo, 0), 0);
    }
    const Run r = convert(QStringList{QStringLiteral("--format"), QStringLiteral("ans46"), QStringLiteral("--out-dir"), out.path()} + inputs);
    QCOMPARE(r.exitCode, 2);
    QStringList expected = kept + QStringList{QStringLiteral("p0.ANS"), QStringLiteral("p1.ANS"), QStringLiteral("p2.ANS")};
    // The folder listing comes back sorted by name, so the expected list has to be in order before
    // the two are compared.
    expected.sort();
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), expected);
}

// A reader that has gone before the screen is written: a message and status 4, not a
// silent death by SIGPIPE.
void TstKpxConvertDither::closedStandardOutput()
{
    int fds[2];
    // The reading end is closed before the fork, so neither process holds one and the converter's
    // first write to the pipe must fail. convert() would not do here, as its QProcess reads
    // standard output itself.
    QVERIFY(::pipe(fds) == 0);
    ::close(fds[0]);
    // The paths are turned into bytes before the fork, so that the child has only system calls
    // left to make before the new program takes over.
    const QByteArray program = QFile::encodeName(QDir(qEnvironmentVariable("KPX_BIN_DIR")).filePath(QStringLiteral("kpx-convert")));
    const QByteArray photo = QFile::encodeName(m_photo), errors = QFile::encodeName(m_dir.filePath(QStringLiteral("stderr.txt")));
    const pid_t child = ::fork();
    // The child must never get back into the test code. If the program cannot be started it leaves
    // with 127, which the check for 4 reports. SIGPIPE is set to its default because an ignored
    // signal stays ignored in the new program, and the test would then pass without the converter
    // doing anything about it.
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int err = ::open(errors.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        ::execl(program.constData(), program.constData(), "--format", "ans46", photo.constData(), "-", (char *)nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    // Waits without a time limit, unlike convert().
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The exit status means something only if the process ended by itself, so this has to be
    // checked before the status is read.
    QVERIFY2(WIFEXITED(status), "ended by a signal");
    QCOMPARE(WEXITSTATUS(status), 4);
    QVERIFY2(read_all(m_dir.filePath(QStringLiteral("stderr.txt"))).contains("standard output"),
             read_all(m_dir.filePath(QStringLiteral("stderr.txt"))).constData());
}

// Starts the tests with a QCoreApplication, so no display is needed. The include after it brings
// in the code moc generates for the class, which is needed because the class with Q_OBJECT is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TstKpxConvertDither)
#include "tst_kpx_convert_dither.moc"
