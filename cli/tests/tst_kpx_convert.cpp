// SPDX-License-Identifier: MIT
// Runs the built kpx-convert on real files in a temporary folder.
#include "tests/fixtures/files.h"
#include "core/canvas/canvas.h"
#include "core/console/sauce.h"
#include "core/export/writers.h"
#include "core/help/version.h"
#include "core/imaging/pictureloader.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace kpx;

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

QString converter()
{
    return qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-convert");
}

Run run(const QStringList &args)
{
    QProcess p;
    p.start(converter(), args);
    if (!p.waitForFinished(30000)) qFatal("kpx-convert did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
}

using testing::read_all;

// The day every run below exports on (SOURCE_DATE_EPOCH, which the converter honours).
const QDate kExportDay(2026, 12, 18);

// A 90 x 50 picture of normal console colours (larger than the canvas) with one downgraded
// cell, and one copy with a pixel outside the 16 colours.
QImage consolePicture()
{
    QImage image(90, 50, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, console_rgb((x / 3 + y) % 8));
    image.setPixel(0, 0, console_rgb(8));
    image.setPixel(0, 1, console_rgb(12));
    return image;
}

Canvas canvasOf(const QImage &image, int background = 0)
{
    Canvas c;
    c.setBackgroundColor(console_rgb(background));
    c.setBasePicture(image);
    return c;
}

} // namespace

class TestKpxConvert : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writesWhatTheExportWrites_data();
    void writesWhatTheExportWrites();
    void backgroundFillsTheRest();
    void readsMetafiles();
    void invalidColorWritesNothing();
    void foreignColoursAreCounted_data();
    void foreignColoursAreCounted();
    void check();
    void badInput_data();
    void badInput();
    void sameFileRefused_data();
    void sameFileRefused();
    void failedWriteKeepsExistingFile_data();
    void failedWriteKeepsExistingFile();
    void help();
    void standardOutputHasTheFileBytes_data();
    void standardOutputHasTheFileBytes();
    void standardOutputPastSizeLimit_data();
    void standardOutputPastSizeLimit();
    void utf8();
    void sauce();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    QString m_picture, m_dirty;
};

void TestKpxConvert::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(converter()).isExecutable());
    qputenv("SOURCE_DATE_EPOCH", "1797595200");   // noon on kExportDay, UTC
    set_picture_reader(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-read"));   // the program's folder
    m_picture = path("picture.bmp");
    QVERIFY(consolePicture().save(m_picture, "BMP"));
    QImage dirty = consolePicture();
    dirty.setPixel(10, 3, qRgb(1, 2, 3));
    m_dirty = path("dirty.png");
    QVERIFY(dirty.save(m_dirty, "PNG"));
}

void TestKpxConvert::writesWhatTheExportWrites_data()
{
    QTest::addColumn<int>("format");
    for (const auto &info : export_formats()) QTest::newRow(info.cliName) << int(info.format);
}

void TestKpxConvert::writesWhatTheExportWrites()
{
    QFETCH(int, format);
    const ExportFormatInfo &info = export_format_info(ExportFormat(format));
    const QString out = path(QStringLiteral("out.") + info.cliName);
    const Run r = run({"--format", info.cliName, m_picture, out});
    QCOMPARE(r.exitCode, 0);
    // Without --sauce the exports are as they always were (iCE always has its record).
    const ExportResult expected = export_file(info.format, canvasOf(consolePicture()), {false, {}, kExportDay});
    QCOMPARE(read_all(out), expected.bytes);
    QCOMPARE(expected.bytes == write_export(info.format, canvasOf(consolePicture())).bytes, info.format != ExportFormat::Ice23);
    QCOMPARE(r.err.contains("Warning -- 1 partial color downgrade(s)."), info.reportsDowngrades);

    // The export as INPUT: the same file again.
    const QString screen = path(QStringLiteral("screen_") + info.cliName + QLatin1String(info.extension));
    const QString again = path(QStringLiteral("again_") + info.cliName + QLatin1String(info.extension));
    QVERIFY(QFile::copy(out, screen));
    QCOMPARE(run({"--format", info.cliName, screen, again}).exitCode, 0);
    QCOMPARE(read_all(again), expected.bytes);
}

void TestKpxConvert::backgroundFillsTheRest()
{
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(console_rgb(15));
    QVERIFY(small.save(path("small.bmp"), "BMP"));
    QCOMPARE(run({"--background", "4", "--format", "ans46", path("small.bmp"), path("small.ans")}).exitCode, 0);
    QCOMPARE(read_all(path("small.ans")), write_export(ExportFormat::Ansi46, canvasOf(small, 4)).bytes);
    QVERIFY(read_all(path("small.ans")).contains("\x1b[0;31m"));
    QCOMPARE(run({"--background", "16", "--format", "ans46", path("small.bmp"), path("x.ans")}).exitCode, 1);
}

void TestKpxConvert::readsMetafiles()
{
    // Our own metafile: 40 x 30 of red with a light green square, no outlines.
    const QString wmf = qEnvironmentVariable("KPX_SOURCE_DIR") + "/tests/fixtures/square.wmf";
    const LoadedPicture picture = load_picture(wmf);
    QVERIFY2(picture.ok(), qPrintable(picture.reason()));
    QCOMPARE(picture.value().size(), QSize(40, 30));
    QCOMPARE(picture.value().pixel(0, 0), console_rgb(4));
    QCOMPARE(picture.value().pixel(10, 10), console_rgb(10));
    QCOMPARE(picture.value().pixel(39, 29), console_rgb(4));

    QCOMPARE(run({"--check", wmf}).out, QByteArray("reduction_needed=no\npaired_downgrades=0\n"));
    QCOMPARE(run({"--background", "1", "--format", "pcb23", wmf, path("square.pcb")}).exitCode, 0);
    QCOMPARE(read_all(path("square.pcb")), write_export(ExportFormat::Pcb23, canvasOf(picture.value(), 1)).bytes);
}

void TestKpxConvert::invalidColorWritesNothing()
{
    for (const char *format : {"ans23", "pcb23", "utf8"}) {
        // No new file, and an old one under the name stays byte for byte.
        const QString out = path(QStringLiteral("dirty.") + format);
        QFile::remove(out);
        Run r = run({"--format", format, m_dirty, out});
        QCOMPARE(r.exitCode, 3);
        QVERIFY(r.err.contains("Invalid Color."));
        QVERIFY2(r.err.contains(out.toUtf8()), r.err.constData());
        QVERIFY(!QFile::exists(out));
        const QByteArray old("an older screen\r\n");
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();
        QCOMPARE(run({"--format", format, m_dirty, out}).exitCode, 3);
        QCOMPARE(read_all(out), old);
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.tmp*"), QStringLiteral(".*dirty*")}, QDir::Files | QDir::Hidden),
                 QStringList());
        // Standard output gets nothing either.
        r = run({"--format", format, m_dirty, "-"});
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.out, QByteArray());
    }
    // The one-pixel-per-cell and BASIC exports write the whole file.
    QCOMPARE(run({"--format", "ans46", m_dirty, path("dirty.ans")}).exitCode, 0);
    QCOMPARE(run({"--format", "bas23", m_dirty, path("dirty.bas")}).exitCode, 0);
}

// Foreign colours in a format that writes on past them: the file is what the export writes,
// and standard error says how many exported pixels are foreign and that --dither reduces them.
void TestKpxConvert::foreignColoursAreCounted_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"ans46", "pcb46", "bas46", "bas23"}) QTest::newRow(format) << format;
}

void TestKpxConvert::foreignColoursAreCounted()
{
    QFETCH(QString, format);
    QImage vga = consolePicture();
    for (const QPoint at : {QPoint(0, 0), QPoint(5, 5), QPoint(6, 5), QPoint(77, 45), QPoint(40, 20)})
        vga.setPixel(at, qRgb(170, 0, 0));       // VGA red, not a console colour
    vga.setPixel(78, 10, qRgb(170, 0, 0));       // outside the exported columns
    vga.setPixel(10, 46, qRgb(170, 0, 0));       // and rows
    QVERIFY(vga.save(path("vga.png"), "PNG"));
    const QString out = path("vga.out");
    const ExportFormat f = export_format_by_cli_name(format.toLatin1())->format;

    Run r = run({"--format", format, path("vga.png"), out});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(read_all(out), write_export(f, canvasOf(vga)).bytes);
    QVERIFY2(r.err.contains("kpx-convert: Warning -- 5 pixels are not one of the 16 console colours"), r.err.constData());
    QVERIFY(r.err.contains("--dither reduces"));

    // One pixel; and none once reduced.
    QImage one = consolePicture();
    one.setPixel(3, 3, qRgb(85, 85, 0));
    QVERIFY(one.save(path("one.png"), "PNG"));
    r = run({"--format", format, path("one.png"), out});
    QVERIFY2(r.err.contains("Warning -- 1 pixel is not one of the 16 console colours and shows"), r.err.constData());
    r = run({"--dither", "none", "--format", format, path("vga.png"), out});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(!r.err.contains("console colours"), r.err.constData());
    // A clean picture gets no hint.
    QVERIFY(!run({"--format", format, m_picture, out}).err.contains("console colours"));
}

void TestKpxConvert::check()
{
    Run r = run({"--check", m_picture});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("reduction_needed=no\npaired_downgrades=1\n"));
    r = run({"--check", m_dirty});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.out, QByteArray("reduction_needed=yes\nfirst_invalid=10,3\npaired_downgrades=1\n"));
}

void TestKpxConvert::badInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("bytes");   // written to "input.bmp" first when not empty
    QTest::newRow("missing input") << QStringList{"--format", "ans23", "/nonexistent/x.bmp", "@out"} << 2 << QByteArray();
    QTest::newRow("empty input") << QStringList{"--format", "ans23", "@in", "@out"} << 2 << QByteArray("");
    QTest::newRow("corrupt input") << QStringList{"--format", "ans23", "@in", "@out"} << 2 << QByteArray("BM not really");
    // The decoder's own complaint ("JPEG datastream contains no image") is part of the one message.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        consolePicture().save(&buffer, "JPEG");
    }
    QTest::newRow("cut-off JPEG") << QStringList{"--format", "ans23", "@in", "@out"} << 2 << jpeg.left(300);
    {
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(consolePicture().save(&buffer, "BMP"));
        QTest::newRow("truncated bitmap") << QStringList{"--format", "ans46", "@in", "@out"} << 2 << bmp.left(2000);
    }
    QTest::newRow("folder as input") << QStringList{"--format", "ans23", "@dir", "@out"} << 2 << QByteArray();
    QTest::newRow("unknown format") << QStringList{"--format", "ans80", "@pic", "@out"} << 1 << QByteArray();
    QTest::newRow("no format") << QStringList{"@pic", "@out"} << 1 << QByteArray();
    QTest::newRow("missing output") << QStringList{"--format", "ans23", "@pic"} << 1 << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--colour", "@pic", "@out"} << 1 << QByteArray();
    QTest::newRow("missing output folder") << QStringList{"--format", "ans23", "@pic", "@nodir"} << 4 << QByteArray();
    QTest::newRow("disk full") << QStringList{"--format", "bas23", "@pic", "/dev/full"} << 4 << QByteArray();
}

void TestKpxConvert::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, bytes);
    const QString in = path("input.bmp");
    QFile::remove(in);
    if (args.contains("@in") && (!bytes.isNull())) {
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QDir(m_dir.path()).mkpath("folder.bmp");
    for (QString &a : args) {
        if (a == "@in") a = in;
        else if (a == "@out") a = path("out.ans");
        else if (a == "@pic") a = m_picture;
        else if (a == "@dir") a = path("folder.bmp");
        else if (a == "@nodir") a = path("no/such/folder/out.ans");
    }
    const Run r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY(r.err.startsWith("kpx-convert: "));
    QCOMPARE(r.err.count('\n'), 1);   // one line
    QVERIFY(r.out.isEmpty());
    if (exitCode != 4) QVERIFY(!QFile::exists(path("out.ans")));
    QFileInfo devFull("/dev/full");
    QVERIFY(!devFull.exists() || !devFull.isFile());   // never replaced by a regular file
}

void TestKpxConvert::sameFileRefused_data()
{
    QTest::addColumn<QString>("output");   // how the output names the input "same.bmp"
    QTest::newRow("same name") << "same.bmp";
    QTest::newRow("another spelling") << "./sub/../same.bmp";
    QTest::newRow("symbolic link") << "link.ans";
    QTest::newRow("hard link") << "hard.ans";
}

void TestKpxConvert::sameFileRefused()
{
    QFETCH(QString, output);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QString input = dir.filePath("same.bmp");
    QVERIFY(QFile::copy(m_picture, input));
    QVERIFY(QFile::link(input, dir.filePath("link.ans")));
    QCOMPARE(::link(QFile::encodeName(input).constData(), QFile::encodeName(dir.filePath("hard.ans")).constData()), 0);
    const QByteArray before = read_all(input);
    const Run r = run({"--format", "ans46", input, dir.path() + QLatin1Char('/') + output});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("is the input picture itself"), r.err.constData());
    QCOMPARE(read_all(input), before);
    QVERIFY(QFileInfo(dir.filePath("link.ans")).isSymLink());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
}

void TestKpxConvert::failedWriteKeepsExistingFile_data()
{
    QTest::addColumn<QString>("format");
    // Outputs larger and smaller than the 16 KiB a buffered writer holds back until the end.
    QTest::newRow("bas23") << "bas23";
    QTest::newRow("ans23") << "ans23";
    QTest::newRow("pcb46") << "pcb46";
}

void TestKpxConvert::failedWriteKeepsExistingFile()
{
    QFETCH(QString, format);
    // A file-size limit makes the write fail half way (as root too, where permissions don't).
    const QString out = path("kept.ans");
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    QProcess p;
    p.start("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" --format \"$3\" \"$1\" \"$2\"",
                        converter(), m_picture, out, format});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 4);
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(err.contains(": cannot write: File too large\n"), err.constData());
    QCOMPARE(read_all(out), QByteArray("precious"));
    QCOMPARE(QDir(m_dir.path()).entryList({"kept.ans*"}, QDir::Files | QDir::Hidden), QStringList{"kept.ans"});
}

void TestKpxConvert::help()
{
    const Run r = run({"--help"});
    QCOMPARE(r.exitCode, 0);
    for (const auto &info : export_formats()) QVERIFY(r.out.contains(info.cliName));
    QVERIFY(r.out.contains("utf8"));
    QVERIFY(r.out.contains("iconv -f CP437 -t UTF-8"));
    for (const char *option : {"--format", "--check", "--background", "--version", "Exit status"}) QVERIFY(r.out.contains(option));
    for (const char *option : {"--version", "-v"}) {
        const Run v = run({option});
        QCOMPARE(v.exitCode, 0);
        QCOMPARE(v.out, QByteArray("kpx-convert " + version_number().toLatin1() + "\n"));
    }
}

void TestKpxConvert::standardOutputHasTheFileBytes_data()
{
    QTest::addColumn<QString>("format");
    for (const auto &info : export_formats()) QTest::newRow(info.cliName) << QString::fromLatin1(info.cliName);
    QTest::newRow("utf8") << QStringLiteral("utf8");
}

// OUTPUT "-": the same bytes on standard output as in the file, the messages on standard
// error only.
void TestKpxConvert::standardOutputHasTheFileBytes()
{
    QFETCH(QString, format);
    const QString file = path(QStringLiteral("file.") + format);
    const Run toFile = run({"--format", format, m_picture, file});
    const Run toOut = run({"--format", format, m_picture, "-"});
    QCOMPARE(toOut.exitCode, 0);
    QCOMPARE(toFile.exitCode, 0);
    QVERIFY(!read_all(file).isEmpty());
    QCOMPARE(toOut.out, read_all(file));
    QCOMPARE(toOut.err, toFile.err);
    QVERIFY(!QFile::exists(path("-")));
}

void TestKpxConvert::standardOutputPastSizeLimit_data()
{
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QByteArray>("before");
    // 1 block of 512 bytes: every export is larger.
    QTest::newRow("new file") << ">" << QByteArray();
    QTest::newRow("appended to a file") << ">>" << QByteArray("older lines\n");
    QTest::newRow("file of 500 bytes") << ">>" << QByteArray(500, 'x');
}

// Standard output into a file under a file-size limit: the message and exit status of any
// failed write, and the file as it was (no part of a screen at its end).
void TestKpxConvert::standardOutputPastSizeLimit()
{
    QFETCH(QString, redirect);
    QFETCH(QByteArray, before);
    const QString out = path("limited.ans");
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(before);
    }
    QProcess p;
    // The shell's own default for the signal, as an interactive shell leaves it.
    p.start("/bin/sh", {"-c", "trap - XFSZ; ulimit -f 1; exec \"$0\" --format ans46 \"$1\" - " + redirect + " \"$2\"",
                        converter(), m_picture, out});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 4);
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(err.contains("standard output") && err.contains("File too large\n"), err.constData());
    QCOMPARE(read_all(out), before);
}

// The terminal format: the writer's bytes, no downgrade warning (bright backgrounds are
// allowed), and --out-dir names its files .TXT.
void TestKpxConvert::utf8()
{
    Run r = run({"--format", "utf8", m_picture, "-"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, write_utf8_screen(canvasOf(consolePicture())).bytes);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.out.count('\n'), 23);
    QVERIFY(r.out.endsWith("\x1b[0m\n"));
    // The downgraded cell of the picture keeps both bright colours: dark grey over light red.
    QVERIFY(r.out.startsWith("\x1b[91;100m\xE2\x96\x84"));


    QVERIFY(QDir(m_dir.path()).mkpath("texts"));
    r = run({"--format", "utf8", "--out-dir", path("texts"), m_picture});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(read_all(path("texts/picture.TXT")), write_utf8_screen(canvasOf(consolePicture())).bytes);
}

// SAUCE: --sauce and the texts, BASIC never, a screen with a record passes it on, and the
// command line's texts go over the input's.
void TestKpxConvert::sauce()
{
    const Canvas canvas = canvasOf(consolePicture());
    const console::SauceTags tags{QStringLiteral("Waves"), QStringLiteral("Ann"), QStringLiteral("KPX Crew")};
    Run r = run({"--format", "ans46", "--sauce", "--title", "Waves", "--author", "Ann", "--group", "KPX Crew", m_picture,
                 path("waves.ans")});
    QCOMPARE(r.exitCode, 0);
    const QByteArray withRecord = export_file(ExportFormat::Ansi46, canvas, {true, tags, kExportDay}).bytes;
    QCOMPARE(read_all(path("waves.ans")), withRecord);
    // A title alone asks for the record.
    QCOMPARE(run({"--format", "pcb23", "--title", "Waves", m_picture, path("waves.pcb")}).exitCode, 0);
    QCOMPARE(read_all(path("waves.pcb")),
             export_file(ExportFormat::Pcb23, canvas, {true, {QStringLiteral("Waves"), {}, {}}, kExportDay}).bytes);
    // BASIC gets none, asked or not.
    QCOMPARE(run({"--format", "bas23", "--sauce", "--title", "Waves", m_picture, path("waves.bas")}).exitCode, 0);
    QCOMPARE(read_all(path("waves.bas")), write_export(ExportFormat::Bas23, canvas).bytes);

    // The screen as INPUT: its record comes along without --sauce, the same file again.
    QCOMPARE(run({"--format", "ans46", path("waves.ans"), path("again.ans")}).exitCode, 0);
    QCOMPARE(read_all(path("again.ans")), withRecord);
    // ... also into another format that has records; a text given goes over the input's.
    QCOMPARE(run({"--format", "ice23", "--author", "Bo", path("waves.ans"), path("waves_ice.ans")}).exitCode, 0);
    QCOMPARE(read_all(path("waves_ice.ans")),
             export_file(ExportFormat::Ice23, canvas, {true, {tags.title, QStringLiteral("Bo"), tags.group}, kExportDay}).bytes);
    // A screen without one gives none.
    QCOMPARE(run({"--format", "ans23", path("screen_ans23.ANS"), path("plain.ans")}).exitCode, 0);
    QVERIFY(!read_all(path("plain.ans")).contains("SAUCE00"));
}

QTEST_GUILESS_MAIN(TestKpxConvert)
#include "tst_kpx_convert.moc"
