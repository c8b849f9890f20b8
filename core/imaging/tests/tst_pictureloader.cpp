// SPDX-License-Identifier: MIT
// The picture loader against real files: the bitmap suite, real icons and metafiles, and the
// broken files other decoders collected from fuzzing and CVE reports.
#include "tests/fixtures/files.h"
#include "core/color/consolecolor.h"
#include "core/imaging/pictureloader.h"
#include "core/imaging/reader/readerprotocol.h"
#include "core/imaging/tests/hostilefixture.h"
#include "core/imaging/tests/iconfixture.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>
#include <utility>

#include <sys/stat.h>

using namespace kpx;
using namespace kpx::fixture;

namespace {

const QString kCorpus = testing::corpus_dir();

QString seeds() { return qEnvironmentVariable("KPX_SOURCE_DIR") + QStringLiteral("/fuzz/seeds/picture/"); }

using testing::read_all;
using testing::write_file;

// A BITMAPINFOHEADER bitmap header with the given size and no pixel data behind it.
QByteArray bitmap_header(qint32 width, qint32 height)
{
    QByteArray b(54, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    b[26] = 1;
    b[28] = 24;
    return b;
}

// The decoding processes below this one (kpx-decode, below the loader's reader and its copies)
// that have used at least `minTicks` of processor time, with the time each has used, in clock
// ticks. (They are not dumpable: their open files are not for others to see, their times are.)
std::map<int, qint64> busy_decoders(qint64 minTicks)
{
    std::map<int, int> parent;
    std::map<int, qint64> ticks;
    std::map<int, QByteArray> name;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number) continue;
        const QByteArray stat = read_all(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (open < 0 || fields.size() < 13) continue;
        name[pid] = stat.mid(open + 1, close - open - 1);
        parent[pid] = fields[1].toInt();
        ticks[pid] = fields[11].toLongLong() + fields[12].toLongLong();
    }
    std::map<int, qint64> out;
    const int me = int(::getpid());
    const auto up = [&parent](int p) { return parent.count(p) ? parent[p] : 0; };
    for (const auto &[pid, cpu] : ticks)
        if (name[pid] == "kpx-decode" && cpu >= minTicks && (up(up(pid)) == me || up(up(up(pid))) == me)) out[pid] = cpu;
    return out;
}

} // namespace

class TstPictureLoader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString corpus(const QString &relative)
    {
        const QString path = kCorpus + QLatin1Char('/') + relative;
        if (!QFile::exists(path)) QTest::qSkip(qPrintable(QStringLiteral("corpus file missing: ") + relative), __FILE__, __LINE__);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        set_picture_reader(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-read"));   // the program's folder
    }

    // Palette, run-length, OS/2, top-down, 16- and 32-bit bitmaps of the suite all show the
    // picture the plain 24-bit one shows.
    void bitmapsOfEveryDepth_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reference"); // the same picture in another form
        QTest::addColumn<QSize>("size");
        const QSize normal(127, 64);
        for (const char *name : {"pal8rle.bmp", "pal8os2.bmp", "pal8topdown.bmp", "pal8v5.bmp", "pal8-0.bmp"})
            QTest::newRow(name) << QString::fromLatin1(name) << QStringLiteral("pal8.bmp") << normal;
        QTest::newRow("pal4rle.bmp") << QStringLiteral("pal4rle.bmp") << QStringLiteral("pal4.bmp") << normal;
        for (const char *name : {"rgb24pal.bmp", "rgb32.bmp", "rgb32bf.bmp", "rgb32bfdef.bmp"})
            QTest::newRow(name) << QString::fromLatin1(name) << QStringLiteral("rgb24.bmp") << normal;
        for (const char *name : {"pal1.bmp", "rgb16.bmp", "rgb16-565.bmp"})
            QTest::newRow(name) << QString::fromLatin1(name) << QString() << normal;
        QTest::newRow("pal8w126.bmp") << QStringLiteral("pal8w126.bmp") << QString() << QSize(126, 63);
    }

    void bitmapsOfEveryDepth()
    {
        QFETCH(QString, file);
        QFETCH(QString, reference);
        QFETCH(QSize, size);
        const LoadedPicture picture = load_picture(corpus(QStringLiteral("bmp/bmpsuite/g/") + file));
        QVERIFY2(picture.ok(), qPrintable(picture.reason()));
        QCOMPARE(picture.value().size(), size);
        if (reference.isEmpty()) return;
        const LoadedPicture expected = load_picture(corpus(QStringLiteral("bmp/bmpsuite/g/") + reference));
        QVERIFY2(expected.ok(), qPrintable(expected.reason()));
        QCOMPARE(picture.value().convertToFormat(QImage::Format_RGB32), expected.value().convertToFormat(QImage::Format_RGB32));
    }

    // The icon image a console screen can use as it is: 32 x 32 and the 16 colours, with the
    // transparent parts kept transparent.
    void iconTakesTheSixteenColourImage()
    {
        const LoadedPicture picture = load_picture(corpus(QStringLiteral("ico/nsis/arrow-install.ico")));
        QVERIFY2(picture.ok(), qPrintable(picture.reason()));
        QCOMPARE(picture.value().size(), QSize(32, 32));
        int transparent = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb p = picture.value().pixel(x, y);
                if (qAlpha(p) == 0) ++transparent;
                else QVERIFY2(console_color_of_rgb(p) != kInvalidColor, qPrintable(QString::number(p, 16)));
            }
        QVERIFY(transparent > 0);
    }

    // An icon against another decoder's reading of it.
    void iconMatchesReference()
    {
        const LoadedPicture picture = load_picture(corpus(QStringLiteral("ico/gdk-pixbuf/reftests/squares.ico")));
        QVERIFY2(picture.ok(), qPrintable(picture.reason()));
        const QImage reference = QImage(corpus(QStringLiteral("ico/gdk-pixbuf/reftests/squares.ico.ref.png")))
                                     .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(picture.value().convertToFormat(QImage::Format_ARGB32), reference);
    }

    // The icon image is chosen by the size its own header gives, not the directory's claim;
    // an image beyond the budget is never a candidate, whatever the directory says.
    void iconChosenByRealSize_data()
    {
        using namespace fixture;
        QTest::addColumn<QByteArray>("icon");
        QTest::addColumn<QSize>("size");          // invalid: refused
        QTest::addColumn<QString>("message");
        const QByteArray big = png_image(64, 64), real32 = bmp16_image(32, 32, 4);
        QTest::newRow("directory claims 32 x 32 for 64 x 64 images")
            << icon_file({{32, 32, 8, 0}, {32, 32, 8, 0}, {48, 48, 32, 1}}, {big, png_image(32, 32)}) << QSize(32, 32) << "";
        QTest::newRow("16 colours preferred among real 32 x 32")
            << icon_file({{32, 32, 32, 0}, {32, 32, 4, 1}}, {png_image(32, 32, QImage::Format_ARGB32), real32})
            << QSize(32, 32) << "16";
        QTest::newRow("256 x 256 written as 0") << icon_file({{256, 256, 32, 0}}, {png_image(256, 256)}) << QSize(256, 256) << "";
        const QByteArray liar = png_header_only(30000, 30000);
        QTest::newRow("only image beyond the budget")
            << icon_file({{32, 32, 32, 0}}, {liar}) << QSize() << "The picture is too large (30000 x 30000 pixels).";
        QTest::newRow("image beyond the budget passed over")
            << icon_file({{32, 32, 32, 0}, {16, 16, 4, 1}}, {liar, bmp16_image(16, 16, 2)}) << QSize(16, 16) << "";
        QTest::newRow("many entries at one huge image")
            << icon_file(QList<IconEntry>(64, IconEntry{32, 32, 8, 0}), {png_image(8192, 8192, QImage::Format_Mono)})
            << QSize() << "The picture is too large (8192 x 8192 pixels).";
    }

    void iconChosenByRealSize()
    {
        QFETCH(QByteArray, icon);
        QFETCH(QSize, size);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(QStringLiteral("crafted.ico"));
        QVERIFY(write_file(path, icon));
        for (const LoadedPicture &picture : {load_picture(path), load_picture_data(icon, QStringLiteral("x.ico"))}) {
            if (!size.isValid()) {
                QVERIFY(!picture.ok());
                QCOMPARE(picture.reason(), message);
                continue;
            }
            QVERIFY2(picture.ok(), qPrintable(picture.reason()));
            QCOMPARE(picture.value().size(), size);
            if (message == QLatin1String("16")) QCOMPARE(picture.value().pixel(5, 5), qRgb(0xAA, 0, 0));
        }
    }

    // The icon of the reliability review: one decode of its 4096 x 4096 image at most (its
    // time is measured in bench_pictureload).
    void craftedIconLoadsOnce()
    {
        const QByteArray icon = fixture::crafted_icon();
        QVERIFY(icon.size() < 100 * 1024);
        const LoadedPicture picture = load_picture_data(icon, QStringLiteral("crafted.ico"));
        QVERIFY2(picture.ok(), qPrintable(picture.reason()));
        QCOMPARE(picture.value().size(), QSize(4096, 4096));
    }

    // A bitmap whose file ends before its last row is refused (the reader would fill the rest
    // with black); one with all its rows, or more bytes than needed, is read. A PNG or a JPEG
    // (baseline or progressive) cut short is refused with the same message and nothing of the
    // decoder's own on standard error.
    void truncatedBitmapRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QImage picture(127, 64, QImage::Format_RGB32);
        picture.fill(qRgb(170, 0, 0));
        QByteArray bmp, png, jpeg, progressive;
        for (auto [bytes, format] : {std::pair{&bmp, "BMP"}, std::pair{&png, "PNG"}}) {
            QBuffer buffer(bytes);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, format));
        }
        // A photo-like JPEG, whose bytes are mostly its scans.
        QImage photo(256, 256, QImage::Format_RGB32);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) photo.setPixel(x, y, qRgb((x * 7 + y * 13) & 255, (x * y) & 255, (x ^ y) & 255));
        for (auto [bytes, scans] : {std::pair{&jpeg, false}, std::pair{&progressive, true}}) {
            QBuffer buffer(bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setProgressiveScanWrite(scans);
            QVERIFY(writer.write(photo));
        }
        QTest::newRow("jpeg whole") << jpeg << true;
        QTest::newRow("jpeg cut in its data") << jpeg.left(jpeg.size() * 2 / 3) << false;
        QTest::newRow("jpeg without its end marker") << jpeg.left(jpeg.size() - 2) << false;
        QTest::newRow("jpeg trailing bytes") << jpeg + QByteArray(100, '\xFF') << true;
        QTest::newRow("progressive jpeg whole") << progressive << true;
        QTest::newRow("progressive jpeg cut") << progressive.left(progressive.size() * 2 / 3) << false;
        QTest::newRow("png whole") << png << true;
        QTest::newRow("png trailing bytes") << png + QByteArray(100, '\0') << true;
        QTest::newRow("png cut in its data") << png.left(png.size() / 2) << false;
        QTest::newRow("png without IEND") << png.left(png.size() - 12) << false;
        QTest::newRow("png signature only") << png.left(8) << false;
        QTest::newRow("whole") << bmp << true;
        QTest::newRow("trailing bytes") << bmp + QByteArray(100, '\0') << true;
        QTest::newRow("cut to 2000 bytes") << bmp.left(2000) << false;
        QTest::newRow("one byte short") << bmp.left(bmp.size() - 1) << false;
        QTest::newRow("header only") << bmp.left(54) << false;
        const QString suite = kCorpus + QStringLiteral("/bmp/bmpsuite/g/");
        if (QFile::exists(suite + QStringLiteral("pal8rle.bmp"))) {
            const QByteArray rle = read_all(suite + QStringLiteral("pal8rle.bmp"));
            QTest::newRow("run-length, whole") << rle << true;
            QTest::newRow("run-length, cut") << rle.left(rle.size() - 100) << false;
            const QByteArray os2 = read_all(suite + QStringLiteral("pal8os2.bmp"));
            QTest::newRow("OS/2, whole") << os2 << true;
            QTest::newRow("OS/2, cut") << os2.left(os2.size() - 10) << false;
        }
    }

    void truncatedBitmapRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        const QString path = m_dir.filePath(file.startsWith("\x89PNG") ? QStringLiteral("cut.png")
                                            : file.startsWith("\xFF\xD8") ? QStringLiteral("cut.jpg")
                                                                          : QStringLiteral("cut.bmp"));
        QVERIFY(write_file(path, file));
        // Standard error goes to a file while the pictures load.
        const QString errPath = m_dir.filePath(QStringLiteral("stderr.txt"));
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int err = ::open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        const LoadedPicture pictures[] = {load_picture(path), load_picture_data(file, QFileInfo(path).fileName())};
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(err);
        for (const LoadedPicture &picture : pictures) {
            QCOMPARE(picture.ok(), ok);
            if (!ok) QCOMPARE(picture.reason(), QStringLiteral("The picture is cut short: the file ends before its last row."));
        }
        QCOMPARE(read_all(errPath), QByteArray());
    }

    // Metafiles come out at the size their header gives at 96 dots per inch; what they do not
    // draw is transparent.
    void metafileAtHeaderSize_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("placeable") << QStringLiteral("wmf/clipart-libreoffice-odk/beef.wmf") << QSize(268, 208);
        QTest::newRow("no placeable header") << QStringLiteral("wmf/libreoffice-emfio/tdf88163-non-placeable.wmf") << QSize(73, 67);
    }

    void metafileAtHeaderSize()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        const LoadedPicture picture = load_picture(corpus(file));
        QVERIFY2(picture.ok(), qPrintable(picture.reason()));
        QCOMPARE(picture.value().size(), size);
        int transparent = 0, drawn = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                (qAlpha(picture.value().pixel(x, y)) == 0 ? transparent : drawn)++;
        QVERIFY(transparent > 0);
        QVERIFY(drawn > size.width() * size.height() / 20);
    }

    // A placeable header claiming an enormous picture (one unit per inch) is refused like a
    // bitmap claiming one, before anything is drawn.
    void metafileClaimingHugeSize()
    {
        QByteArray bytes = read_all(corpus(QStringLiteral("wmf/clipart-libreoffice-odk/beef.wmf")));
        QVERIFY(bytes.size() > 22);
        bytes[14] = 1;   // units per inch
        bytes[15] = 0;
        quint16 sum = 0;  // the header's checksum over its first ten words
        for (int i = 0; i < 20; i += 2) sum ^= quint16(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8);
        bytes[20] = char(sum & 0xFF);
        bytes[21] = char(sum >> 8);
        const LoadedPicture picture = load_picture_data(bytes, QStringLiteral("huge.wmf"));
        QVERIFY(!picture.ok());
        QVERIFY2(picture.reason().startsWith(QLatin1String("The picture is too large (")), qPrintable(picture.reason()));
    }

    // The content decides, not the name.
    void mislabelledFiles()
    {
        const QString wmfAsBmp = m_dir.filePath(QStringLiteral("really-a-metafile.bmp"));
        QVERIFY(write_file(wmfAsBmp, read_all(corpus(QStringLiteral("wmf/clipart-libreoffice-odk/beef.wmf")))));
        QCOMPARE(load_picture(wmfAsBmp).value().size(), QSize(268, 208));
        const QString bmpAsWmf = m_dir.filePath(QStringLiteral("really-a-bitmap.WMF"));
        QVERIFY(write_file(bmpAsWmf, read_all(corpus(QStringLiteral("bmp/bmpsuite/g/rgb24.bmp")))));
        QCOMPARE(load_picture(bmpAsWmf).value().size(), QSize(127, 64));
    }

    // Each bad input gives a message, at once, without a picture.
    void badInput_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        const QString d = m_dir.path() + QLatin1Char('/');
        write_file(d + QStringLiteral("empty.bmp"), {});
        write_file(d + QStringLiteral("text.bmp"), "this is not a picture at all, just some text\n");
        write_file(d + QStringLiteral("huge.bmp"), bitmap_header(60000, 60000));
        write_file(d + QStringLiteral("cut.wmf"), read_all(kCorpus + QStringLiteral("/wmf/clipart-libreoffice-odk/beef.wmf")).left(40));
        write_file(d + QStringLiteral("cut.ico"), read_all(kCorpus + QStringLiteral("/ico/nsis/llama-blue.ico")).left(30));
        QDir(d).mkdir(QStringLiteral("folder.bmp"));
        ::mkfifo(QFile::encodeName(d + QStringLiteral("pipe.bmp")).constData(), 0600);
        // Found by fuzzing: a header claiming a largest record of gigabytes in a tiny file.
        QTest::newRow("metafile claiming a huge record") << seeds() + "oom-record-size-claim.wmf"
                                                         << "The metafile is damaged or not a metafile.";
        QTest::newRow("empty") << d + "empty.bmp" << "The file is empty.";
        QTest::newRow("not a picture") << d + "text.bmp" << "The file is not a picture that can be read.";
        QTest::newRow("huge dimensions") << d + "huge.bmp" << "";
        QTest::newRow("truncated metafile") << d + "cut.wmf" << "";
        QTest::newRow("truncated icon") << d + "cut.ico" << "";
        QTest::newRow("folder named like a picture") << d + "folder.bmp" << "This is a folder, not a picture file.";
        QTest::newRow("pipe named like a picture") << d + "pipe.bmp" << "This is not a regular file.";
        QTest::newRow("missing") << d + "gone.bmp" << "The file does not exist.";
    }

    void badInput()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        const LoadedPicture picture = load_picture(path);
        QVERIFY(!picture.ok());
        QVERIFY(!picture.reason().isEmpty());
        if (!message.isEmpty()) QCOMPARE(picture.reason(), message);
    }

    // Whatever happens to the reader's process ends in a message for the user.
    void pictureReaderFailing_data()
    {
        QTest::addColumn<QByteArray>("script");   // the stand-in reader; none: no program at all
        QTest::addColumn<QString>("message");
        // The stand-ins fail a moment after they start, once the picture has been sent (one
        // that ends before it is asked anything "cannot start: it stops at once"). Their
        // requests stay unread, so that the socket passed with the first one stays open.
        QTest::newRow("crashes") << QByteArray("#!/bin/sh\nsleep 1\nkill -SEGV $$\n")
                                 << "The picture reader stopped unexpectedly on this file.";
        QTest::newRow("writes a broken reply") << QByteArray("#!/bin/sh\nsleep 1\nprintf 'PNG' >&3\n")
                                               << "The picture reader stopped unexpectedly on this file.";
        QTest::newRow("missing") << QByteArray() << "cannot start: No such file or directory.";
    }

    void pictureReaderFailing()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        const QString program = m_dir.filePath(QStringLiteral("stand-in-%1").arg(QTest::currentDataTag()));
        if (!script.isEmpty()) {
            QVERIFY(write_file(program, script));
            QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QString real = picture_reader();
        set_picture_reader(program);
        const LoadedPicture picture = load_picture(corpus(QStringLiteral("bmp/bmpsuite/g/rgb24.bmp")));
        set_picture_reader(real);
        QVERIFY(!picture.ok());
        QVERIFY2(picture.reason().endsWith(message), qPrintable(picture.reason()));
        QVERIFY(load_picture(corpus(QStringLiteral("bmp/bmpsuite/g/rgb24.bmp"))).ok());   // the real one again
    }

    // Hostile files, each made here: every one ends in its message (or its picture) and the
    // reader's limits hold; the next picture loads as usual.
    void hostileFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QString>("message");   // empty: a picture
        // Thousands of repeats of a progressive JPEG's last scan: every scan goes over the
        // whole picture again.
        QTest::newRow("JPEG repeating its last scan") << progressive_jpeg(QSize(4000, 4000), 40000) << "spin.jpg" << false
                                                      << "The picture takes too long to decode (over 2.0 seconds of processor time).";
        // A progressive JPEG keeps every coefficient of the picture: gigabytes for this one,
        // though its fitted decode is small. The reader's address space stops it.
        QTest::newRow("JPEG claiming 30000 x 30000, progressive") << progressive_jpeg(QSize(30000, 30000), 0) << "huge.jpg"
                                                                  << true << "memory";
        QTest::newRow("16-bit PNG within 4 bytes a pixel, not 8")
            << png_file(QSize(4096, 4095), 16, {}) << "deep.png" << false << "The picture is too large (4096 x 4095 pixels).";
        QTest::newRow("PNG of 833,000 empty chunks") << png_file(QSize(1, 1), 8, 833000) << "chunks.png" << false << "";
        QTest::newRow("svgz unpacking past its limit") << gzip(QByteArray("<svg xmlns='http://www.w3.org/2000/svg'>")
                                                               + QByteArray(40 << 20, ' ') + "</svg>")
                                                       << "bomb.svgz" << false
                                                       << "The compressed drawing is too large once unpacked.";
    }

    void hostileFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(bool, fit);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(name);
        QVERIFY(write_file(path, bytes));
        const LoadedPicture picture = load_picture(path, fit ? Placement::FitToArea : Placement::NaturalSize);
        if (message.isEmpty()) {
            QVERIFY2(picture.ok(), qPrintable(picture.reason()));
        } else {
            QVERIFY(!picture.ok());
            QVERIFY2(picture.reason().contains(message), qPrintable(picture.reason()));
        }
        QVERIFY(load_picture(corpus(QStringLiteral("bmp/bmpsuite/g/rgb24.bmp"))).ok());
    }

    // A reader's decoding process serves one picture after another and makes way for a fresh
    // one after its share: a long run of loads, mixed with failures, gives the same pictures.
    void manyPicturesInARow()
    {
        const QString good = corpus(QStringLiteral("bmp/bmpsuite/g/pal8.bmp"));
        const QString broken = m_dir.filePath(QStringLiteral("broken.png"));
        QVERIFY(write_file(broken, png_file(QSize(8, 8), 8, {}).left(60)));
        const QImage first = load_picture(good).value();
        QVERIFY(!first.isNull());
        for (int i = 0; i < 2 * reader::kPicturesPerDecoder + 3; ++i) {
            if (i % 10 == 0) QVERIFY(!load_picture(broken).ok());
            const LoadedPicture again = load_picture(good);
            QVERIFY2(again.ok() && again.value() == first, qPrintable(QString::number(i)));
        }
    }

    // Loads in several threads at once each get a reader of their own, and give the pictures
    // one thread alone gets. A load cancelled while its picture spins ends at once, and its
    // decoding process goes with it rather than running on to its time limit.
    void severalThreadsAndACancel()
    {
        QStringList paths;
        for (const char *name : {"rgb24.bmp", "pal8.bmp", "pal4rle.bmp", "rgb16.bmp", "pal1.bmp", "rgb32bf.bmp"})
            paths << corpus(QStringLiteral("bmp/bmpsuite/g/") + QLatin1String(name));
        std::vector<QImage> alone;
        for (const QString &path : std::as_const(paths)) alone.push_back(load_picture(path).value());
        const QString spin = m_dir.filePath(QStringLiteral("cancelled.jpg"));
        QVERIFY(write_file(spin, progressive_jpeg(QSize(4000, 4000), 40000)));
        QCOMPARE(prepare_picture_readers(3), QString());

        std::atomic<bool> cancel{false};
        LoadedPicture cancelled = QImage();
        std::thread spinning([&] { cancelled = load_picture(spin, Placement::NaturalSize, &cancel); });
        std::vector<std::vector<QImage>> together(2);
        std::vector<std::thread> threads;
        for (auto &images : together)
            threads.emplace_back([&paths, &images] {
                for (const QString &path : std::as_const(paths)) images.push_back(load_picture(path).value());
            });
        for (std::thread &t : threads) t.join();
        // The decoding process of the spinning picture: the one that has used a fifth of a second.
        std::map<int, qint64> seen;
        const qint64 tick = ::sysconf(_SC_CLK_TCK);
        for (int i = 0; i < 500 && seen.empty(); ++i, QThread::msleep(10)) seen = busy_decoders(tick / 5);
        QVERIFY2(!seen.empty(), "the spinning picture is being decoded");
        cancel = true;
        spinning.join();
        QVERIFY(cancelled.cancelled());
        // Watched until it has gone: the processor time it had used last, well short of the
        // two seconds a decode may take.
        std::map<int, qint64> last;
        for (int i = 0; i < 1000 && !seen.empty(); ++i, QThread::msleep(10)) {
            const std::map<int, qint64> now = busy_decoders(0);
            for (auto it = seen.begin(); it != seen.end();) {
                if (now.count(it->first)) {
                    it->second = now.at(it->first);
                    ++it;
                } else {
                    last[it->first] = it->second;
                    it = seen.erase(it);
                }
            }
        }
        QVERIFY2(seen.empty(), "the decoding process has ended");
        for (const auto &[pid, ticks] : last) QVERIFY2(ticks < tick, qPrintable(QString::number(ticks)));
        for (const auto &images : together) QVERIFY(images == alone);
        QVERIFY(load_picture(paths.first()).ok());
    }

    // A decoding process killed by somebody else while it decodes is reported as such, not as a
    // damaged file; the next picture loads as usual.
    void decoderEndedFromOutside()
    {
        const QString spin = m_dir.filePath(QStringLiteral("outside.jpg"));
        QVERIFY(write_file(spin, progressive_jpeg(QSize(4000, 4000), 40000)));
        set_picture_reader(picture_reader());   // fresh readers: the only busy decoding process is this load's
        LoadedPicture ended = QImage();
        std::thread loading([&] { ended = load_picture(spin); });
        std::map<int, qint64> busy;
        for (int i = 0; i < 500 && busy.empty(); ++i, QThread::msleep(10)) busy = busy_decoders(::sysconf(_SC_CLK_TCK) / 10);
        for (const auto &[pid, ticks] : busy) ::kill(pid, SIGKILL);
        loading.join();
        QVERIFY2(!busy.empty(), "the picture was being decoded");
        QVERIFY(!ended.ok());
        QVERIFY2(ended.reason().startsWith(QLatin1String("The picture reader was ended from outside (signal 9, ")),
                 qPrintable(ended.reason()));
        QVERIFY(load_picture(corpus(QStringLiteral("bmp/bmpsuite/g/rgb24.bmp"))).ok());
    }

    // SVG text is drawn; an <image> that refers to a file (a picture, /dev/zero, a FIFO that
    // nobody writes) is left out without being read, while one inside the document is drawn.
    void svgTextAndNoOutsideFiles()
    {
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(m_dir.filePath(QStringLiteral("red.png"))));
        QVERIFY(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo.png"))).constData(), 0600) == 0);
        QBuffer inlined;
        inlined.open(QIODevice::WriteOnly);
        QImage green(8, 8, QImage::Format_RGB32);
        green.fill(Qt::green);
        green.save(&inlined, "png");
        const QString svg = QStringLiteral(
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='80' height='40'>"
            "<rect width='80' height='40' fill='white'/>"
            "<text x='2' y='30' font-size='30' fill='blue'>Hi</text>"
            "<image x='40' width='10' height='10' xlink:href='%1'/>"
            "<image x='50' width='10' height='10' href='red.png'/>"
            "<image x='60' width='10' height='10' xlink:href='/dev/zero'/>"
            "<image x='70' width='10' height='10' xlink:href='%2'><title>nested</title></image>"
            "<image x='40' y='30' width='10' height='10' xlink:href='data:image/png;base64,%3'/>"
            "</svg>").arg(m_dir.filePath(QStringLiteral("red.png")), m_dir.filePath(QStringLiteral("fifo.png")),
                          QString::fromLatin1(inlined.data().toBase64()));
        const QString path = m_dir.filePath(QStringLiteral("drawing.svg"));
        QVERIFY(write_file(path, svg.toUtf8()));
        const LoadedPicture picture = load_picture(path);
        QVERIFY2(picture.ok(), qPrintable(picture.reason()));
        int blue = 0, red_ = 0, green_ = 0;
        for (int y = 0; y < picture.value().height(); ++y)
            for (int x = 0; x < picture.value().width(); ++x) {
                const QColor c = picture.value().pixelColor(x, y);
                blue += c.blue() > 200 && c.red() < 80;
                red_ += c.red() > 200 && c.green() < 80;
                green_ += c.green() > 200 && c.red() < 80 && c.blue() < 80;
            }
        QVERIFY2(blue > 30, "the text is drawn");
        QCOMPARE(red_, 0);
        QVERIFY2(green_ > 30, "the image inside the document is drawn");
    }

    void unreadableFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("locked.bmp"));
        QVERIFY(write_file(path, read_all(corpus(QStringLiteral("bmp/bmpsuite/g/rgb24.bmp")))));
        QFile::setPermissions(path, QFileDevice::Permissions());
        if (::access(QFile::encodeName(path).constData(), R_OK) == 0) QSKIP("running with rights that read any file");
        const LoadedPicture picture = load_picture(path);
        QVERIFY(!picture.ok());
        QVERIFY(picture.reason().startsWith(QLatin1String("The file cannot be read (")));
    }

    // Every file of the collection, good or broken, ends in a picture within the budget or a
    // message, from disk and from memory alike.
    // The fuzzing seeds, with every reproducer the fuzzers found, are part of the collection.
    void wholeCorpus()
    {
        if (!QFileInfo(kCorpus).isDir()) QSKIP("no corpus");
        int files = 0, pictures = 0;
        QStringList paths;
        for (const QString &root : {kCorpus, seeds()})
            for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) paths << it.next();
        for (const QString &path : std::as_const(paths)) {
            if (path.contains(QLatin1String("/LICENSES/")) || path.endsWith(QLatin1String(".md"))) continue;
            ++files;
            const LoadedPicture fromDisk = load_picture(path);
            const LoadedPicture fromMemory = load_picture_data(read_all(path), path);
            if (fromDisk.ok()) {
                ++pictures;
                QVERIFY2(qint64(fromDisk.value().sizeInBytes()) <= kPictureByteBudget, qPrintable(path));
            } else {
                QVERIFY2(!fromDisk.reason().isEmpty(), qPrintable(path));
            }
            QVERIFY2(fromMemory.ok() == fromDisk.ok(), qPrintable(path + QLatin1Char(' ') + fromDisk.reason() + QLatin1Char('/') + fromMemory.reason()));
            if (fromDisk.ok()) QVERIFY2(fromMemory.value() == fromDisk.value(), qPrintable(path));
        }
        qInfo("%d files, %d decoded", files, pictures);
        QVERIFY(files > 150);
    }
};

QTEST_GUILESS_MAIN(TstPictureLoader)
#include "tst_pictureloader.moc"
