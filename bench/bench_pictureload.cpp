// SPDX-License-Identifier: MIT
// Time to load (or refuse) a picture file of up to 10 MB: the crafted 64-entry icon of the
// reliability review, large pictures of each common format filled with noise (the worst case
// for their compression), and damaged files. Each should take well under a second.
// Run: build/bench/bench_pictureload  (the pictures are made in a temporary folder first)
#include "core/imaging/pictureloader.h"
#include "core/imaging/tests/iconfixture.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace kpx;

namespace {

// The fixed seed gives the same picture for the same size on each run, so timings stay comparable.
// Rows are filled as whole 32-bit words, which fits because QImage aligns each scan line to 4
// bytes.
QImage noise(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    QRandomGenerator rng(7);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.bytesPerLine() / 4; ++x) line[x] = rng.generate();
    }
    return image;
}

// A quality of -1 leaves the choice to the format's writer.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

} // namespace

// The test framework runs initTestCase() first, then load_data() once to write the pictures, then
// load() for each row with that row's path. The files live in m_dir, which removes them when the
// object goes.
class BenchPictureLoad : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Taken relative to the benchmark's own folder, so build/bench leads to build/bin whatever
        // the working directory is.
        set_picture_reader(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/kpx-read"));
    }

    void load_data()
    {
        QTest::addColumn<QString>("path");
        auto add = [this](const char *name, const QByteArray &bytes) {
            const QString path = m_dir.filePath(QString::fromLatin1(name));
            QFile f(path);
            // A short write stops the run, as a cut file would time a different case under the
            // same name.
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", name);
            QTest::newRow(qPrintable(QStringLiteral("%1 (%2 KB)").arg(QLatin1String(name)).arg(bytes.size() / 1024))) << path;
        };
        add("crafted.ico", fixture::crafted_icon());
        QList<fixture::IconEntry> many;
        for (int i = 0; i < 64; ++i) many << fixture::IconEntry{32, 32, 8, 0};
        add("crafted-mono.ico", fixture::icon_file(many, {fixture::png_image(16384, 16384, QImage::Format_Mono)}));
        const QImage rgb = noise(1800, 1850, QImage::Format_RGB32);
        // At 3 bytes a pixel this is 1800 x 1850 x 3 = 9,990,000 bytes of pixels, just under 10
        // MB.
        add("noise.bmp", encoded(rgb.convertToFormat(QImage::Format_RGB888), "BMP"));
        add("noise.png", encoded(rgb, "PNG"));
        add("noise.jpg", encoded(noise(2200, 1800, QImage::Format_RGB32), "JPEG", 100).left(10 * 1024 * 1024));
        // The header still announces all 1850 rows, but the data ends a little past half of them.
        add("noise-cut.bmp", encoded(rgb.convertToFormat(QImage::Format_RGB888), "BMP").left(5 * 1024 * 1024));
        add("noise-cut.png", encoded(rgb, "PNG").left(5 * 1024 * 1024));
        add("black-4096.png", fixture::png_image(4096, 4096, QImage::Format_ARGB32));
        QByteArray junk(10 * 1024 * 1024, '\0');
        QRandomGenerator rng(3);
        rng.fillRange(reinterpret_cast<quint32 *>(junk.data()), junk.size() / 4);
        // The length 6 is needed because the header holds zero bytes, at which a plain C string
        // would end. It announces an icon file of 0x40 = 64 entries, and the noise from byte 6 on
        // keeps the size at 10 MB.
        add("junk.ico", QByteArray("\0\0\1\0\x40\0", 6) + junk.mid(6));
        add("junk.bmp", "BM" + junk.mid(2));
    }

    void load()
    {
        QFETCH(QString, path);
        // A refusal passes too, as long as it gives a reason, so damaged files are timed like good
        // ones.
        QBENCHMARK {
            const LoadedPicture picture = load_picture(path);
            QVERIFY(picture.ok() || !picture.reason().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(BenchPictureLoad)
#include "bench_pictureload.moc"
