// SPDX-License-Identifier: MIT
// SAUCE records: what the exports append, checked byte by byte against the published layout
// (offsets written out here, not taken from the code), and how the readers treat a file that
// has one.
#include "core/color/consolecolor.h"
#include "core/console/consolefont.h"
#include "core/console/loaders.h"
#include "core/console/sauce.h"
#include "core/export/writers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace kpx;
using namespace kpx::console;

namespace {

Canvas canvasOf(QRgb colour)
{
    QImage image(Canvas::Width, Canvas::Height, QImage::Format_RGB32);
    image.fill(colour);
    Canvas canvas;
    canvas.setBasePicture(image);
    return canvas;
}

// Two bytes of a little-endian number.
QByteArray le16(int n) { return QByteArray(1, char(n & 0xFF)) + char((n >> 8) & 0xFF); }
QByteArray le32(quint32 n) { return le16(int(n & 0xFFFF)) + le16(int(n >> 16)); }
QByteArray padded(const QByteArray &text, int size, char pad) { return text + QByteArray(size - text.size(), pad); }

const SauceTags kTags{QStringLiteral("Sunset over the bay"), QStringLiteral("Ann Artist"), QStringLiteral("KPX Crew")};

} // namespace

class TestSauce : public QObject {
    Q_OBJECT
private slots:
    void recordFieldsByteByByte_data();
    void recordFieldsByteByByte();
    void offByDefaultAndNeverOnBasic();
    void textsInCodePage437_data();
    void textsInCodePage437();
    void readersLeaveTheRecordOut_data();
    void readersLeaveTheRecordOut();
    void recordFromAFile();
    void fiftyLineFontKeepsBlocksExact();
};

// Every field of the record of each export that has one, at its place in the 128 bytes:
// ID 0/5, Version 5/2, Title 7/35, Author 42/20, Group 62/20, Date 82/8, FileSize 90/4,
// DataType 94, FileType 95, TInfo1-4 96/98/100/102, Comments 104, TFlags 105, TInfoS 106/22.
void TestSauce::recordFieldsByteByByte_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");

    struct Expect {
        ExportFormat format;
        int fileType, lines, flags;
        QByteArray font;
    };
    // ANSi: 8-pixel letter spacing (bits 1-2 = 01) and square pixels (bits 3-4 = 10), iCE adds
    // bit 0; PCBoard has no flags and no font name in SAUCE.
    const Expect formats[] = {
        {ExportFormat::Ansi46, 1, 46, 0x12, "IBM VGA50"},
        {ExportFormat::Ansi23, 1, 23, 0x12, "IBM VGA"},
        {ExportFormat::Ice23, 1, 23, 0x13, "IBM VGA"},
        {ExportFormat::Pcb46, 4, 46, 0x00, ""},
        {ExportFormat::Pcb23, 4, 23, 0x00, ""},
    };
    for (const Expect &e : formats) {
        const char *name = export_format_info(e.format).cliName;
        const auto row = [&](const char *field, int offset, const QByteArray &bytes) {
            QTest::addRow("%s %s", name, field) << int(e.format) << QString::fromLatin1(field) << offset << bytes;
        };
        row("ID", 0, "SAUCE");
        row("Version", 5, "00");
        row("Title", 7, padded("Sunset over the bay", 35, ' '));
        row("Author", 42, padded("Ann Artist", 20, ' '));
        row("Group", 62, padded("KPX Crew", 20, ' '));
        row("Date", 82, "20261218");
        row("DataType", 94, QByteArray(1, 1));
        row("FileType", 95, QByteArray(1, char(e.fileType)));
        row("TInfo1", 96, le16(80));
        row("TInfo2", 98, le16(e.lines));
        row("TInfo3", 100, le16(0));
        row("TInfo4", 102, le16(0));
        row("Comments", 104, QByteArray(1, 0));
        row("TFlags", 105, QByteArray(1, char(e.flags)));
        row("TInfoS", 106, padded(e.font, 22, '\0'));
    }
}

void TestSauce::recordFieldsByteByByte()
{
    QFETCH(int, format);
    QFETCH(QString, field);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    const ExportFormat f = ExportFormat(format);
    const Canvas canvas = canvasOf(qRgb(0, 0, 0x80));
    const QByteArray plain = write_export(f, canvas).bytes;
    const QByteArray file = export_file(f, canvas, {true, kTags, QDate(2026, 12, 18)}).bytes;
    // The screen as it is without the record, then the end-of-file byte and 128 bytes.
    QCOMPARE(file.size(), plain.size() + 1 + 128);
    QVERIFY(file.startsWith(plain));
    QCOMPARE(file.at(plain.size()), '\x1A');
    const QByteArray record = file.right(128);
    QCOMPARE(record.mid(offset, bytes.size()), bytes);
    // FileSize: the screen without the end-of-file byte and the record.
    QCOMPARE(record.mid(90, 4), le32(quint32(plain.size())));
    // The table the code writes with is the published layout too.
    for (const SauceFieldInfo &info : kSauceFields)
        if (QString::fromLatin1(info.name) == field) {
            QCOMPARE(info.offset, offset);
            QCOMPARE(info.size, int(bytes.size()));
        }
}

// Without a request the exports are what they always were; BASIC files (programs) never get a
// record; iCE always has one, since a viewer needs its flag to show bright backgrounds.
void TestSauce::offByDefaultAndNeverOnBasic()
{
    const Canvas canvas = canvasOf(qRgb(0xFF, 0xFF, 0));
    for (const ExportFormatInfo &info : export_formats()) {
        const QByteArray plain = write_export(info.format, canvas).bytes;
        const QByteArray unasked = export_file(info.format, canvas, {}).bytes;
        const QByteArray asked = export_file(info.format, canvas, {true, kTags, QDate(2026, 1, 2)}).bytes;
        const bool basic = QByteArray(info.extension) == ".BAS";
        const bool ice = info.format == ExportFormat::Ice23;
        QCOMPARE(unasked == plain, !ice);
        QCOMPARE(asked == plain, basic);
        QCOMPARE(read_sauce(asked).has_value(), !basic);
        QVERIFY(!plain.contains('\x1A'));
    }
    // A stopped export gets no record: nothing of it is written.
    QImage image = canvasOf(0).image();
    image.setPixel(3, 3, qRgb(1, 2, 3));
    Canvas foreign;
    foreign.setBasePicture(image);
    const ExportResult stopped = export_file(ExportFormat::Ice23, foreign, {true, kTags, QDate(2026, 1, 2)});
    QVERIFY(stopped.invalidColor);
    QVERIFY(!stopped.bytes.contains("SAUCE"));
}

// Title, author and group are code page 437, cut to their field, padded with blanks; they read
// back as they were given (blanks at their end aside).
void TestSauce::textsInCodePage437_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QByteArray>("written");   // the title field's 35 bytes
    QTest::addColumn<QString>("readBack");
    QTest::newRow("plain") << QStringLiteral("Cat") << padded("Cat", 35, ' ') << QStringLiteral("Cat");
    QTest::newRow("accents") << QStringLiteral("\u00e9t\u00e9 \u00c7a") << padded("\x82t\x82 \x80" "a", 35, ' ')
                             << QStringLiteral("\u00e9t\u00e9 \u00c7a");
    QTest::newRow("block and greek") << QStringLiteral("\u2588\u03c0") << padded("\xDB\xE3", 35, ' ') << QStringLiteral("\u2588\u03c0");
    QTest::newRow("not in the page") << QStringLiteral("\u20ac\u4e2d!") << padded("?" "?!", 35, ' ') << QStringLiteral("?" "?!");
    QTest::newRow("controls") << QStringLiteral("a\tb\nc") << padded("a?b?c", 35, ' ') << QStringLiteral("a?b?c");
    const QString long40 = QStringLiteral("0123456789").repeated(4);
    QTest::newRow("too long") << long40 << long40.left(35).toLatin1() << long40.left(35);
    QTest::newRow("leading blanks kept") << QStringLiteral("  Cat  ") << padded("  Cat", 35, ' ') << QStringLiteral("  Cat");
}

void TestSauce::textsInCodePage437()
{
    QFETCH(QString, given);
    QFETCH(QByteArray, written);
    QFETCH(QString, readBack);
    SauceRecord r;
    r.tags.title = given;
    const QByteArray record = sauce_bytes(r);
    QCOMPARE(record.size(), 128);
    QCOMPARE(record.mid(7, 35), written);
    const auto read = read_sauce(record);
    QVERIFY(read);
    QCOMPARE(read->tags.title, readBack);
    // Written again, the same bytes.
    QCOMPARE(sauce_bytes(*read).mid(7, 35), written);
}

// A screen with a record reads as the screen without it: the record, its comment block and
// the end-of-file byte are no text. Files from elsewhere: a record without the 1Ah before it,
// comments, "SAUCE00" that is not at the end, a file shorter than a record.
void TestSauce::readersLeaveTheRecordOut_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("screen");   // what a viewer draws

    const QByteArray screen = "\x1b[0;31;44m\xdc\xdf\r\n\x1b[1;33m\xdb\xdb\xdb";
    SauceRecord r;
    r.tags = kTags;
    const QByteArray record = sauce_bytes(r);
    QTest::newRow("end-of-file byte and record") << screen + '\x1A' + record << screen;
    QTest::newRow("record alone") << screen + record << screen;
    SauceRecord commented = r;
    commented.comments = 2;
    const QByteArray comments = "COMNT" + padded("first comment", 64, ' ') + padded("second", 64, ' ');
    QTest::newRow("comment block") << screen + '\x1A' + comments + sauce_bytes(commented) << screen;
    // A comment count without its block: only the record goes.
    QTest::newRow("comments missing") << screen + '\x1A' + sauce_bytes(commented) << screen;
    // Bytes after the end-of-file byte that are no record are not drawn either.
    QTest::newRow("junk after 1Ah") << screen + '\x1A' + "junk" << screen;
    QTest::newRow("SAUCE00 not at the end") << screen + "SAUCE00" << screen + "SAUCE00";
    QTest::newRow("only a record") << record << QByteArray();
    QTest::newRow("short file") << QByteArray("SAUCE00") << QByteArray("SAUCE00");
}

void TestSauce::readersLeaveTheRecordOut()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, screen);
    for (FileKind kind : {FileKind::Ansi, FileKind::PCBoard}) {
        const Screen read = read_console_file(file, kind);
        const Screen expected = read_console_file(screen, kind);
        QCOMPARE(read.lines(), expected.lines());
        for (int line = 0; line < std::max(1, read.lines()); ++line)
            for (int column = 0; column < read.columns(); ++column)
                QCOMPARE(read.at(column, line), expected.at(column, line));
    }
}

// The record is read from the end of a file alone; a folder, a missing file, a FIFO and a
// file without a record give none, without waiting.
void TestSauce::recordFromAFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray body = QByteArray(100000, char(0xDB));
    SauceRecord r;
    r.tags = kTags;
    r.date = QDate(1994, 3, 7);
    r.fileType = kSaucePcBoard;
    r.tinfo[1] = 46;
    const QString with = dir.filePath(QStringLiteral("with.pcb")), without = dir.filePath(QStringLiteral("without.ans"));
    for (const auto &[path, bytes] : {std::pair{with, with_sauce(body, r)}, std::pair{without, body}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    const auto read = read_sauce_file(with);
    QVERIFY(read);
    QCOMPARE(read->tags, kTags);
    QCOMPARE(read->date, QDate(1994, 3, 7));
    QCOMPARE(read->fileSize, quint32(body.size()));
    QCOMPARE(read->fileType, kSaucePcBoard);
    QCOMPARE(read->tinfo[1], quint16(46));
    QVERIFY(!read_sauce_file(without));
    QVERIFY(!read_sauce_file(dir.path()));
    QVERIFY(!read_sauce_file(dir.filePath(QStringLiteral("missing.ans"))));
    const QString fifo = dir.filePath(QStringLiteral("fifo.ans"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!read_sauce_file(fifo));
}

// The 50-line mode's 8 x 8 cells: a half block is 4 rows over 4, a full block all 8.
void TestSauce::fiftyLineFontKeepsBlocksExact()
{
    const Screen screen = read_ansi("\x1b[0;1;33;44m\xdc\xdf\xdb \r\n\xdb");
    const QImage picture = render_screen(screen, Font::drawn(), 1, kHalfCellHeight);
    QCOMPARE(picture.size(), QSize(80 * 8, 2 * 8));
    for (int row = 0; row < 8; ++row) {
        const QRgb upperPart = console_rgb(row < 4 ? 1 : 14), lowerPart = console_rgb(row < 4 ? 14 : 1);
        QCOMPARE(picture.pixel(3, row), upperPart);        // lower half block
        QCOMPARE(picture.pixel(8 + 3, row), lowerPart);    // upper half block
        QCOMPARE(picture.pixel(16 + 7, row), console_rgb(14));
        QCOMPARE(picture.pixel(24, row), console_rgb(1));
        QCOMPARE(picture.pixel(5, 8 + row), console_rgb(14));
    }
    // Zoomed, each pixel a square of the zoom.
    QCOMPARE(render_screen(screen, Font::drawn(), 3, kHalfCellHeight).size(), QSize(80 * 8 * 3, 2 * 8 * 3));
}

QTEST_MAIN(TestSauce)
#include "tst_sauce.moc"
