// SPDX-License-Identifier: MIT
// Fitting pictures to the exported area: where they go, how they are averaged, and that the
// loader draws metafiles and SVG drawings at the fitted size.
#include "tests/fixtures/files.h"
#include "core/canvas/canvas.h"
#include "core/imaging/fit.h"
#include "core/imaging/pictureloader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace kpx;

namespace {

const QString kCorpus = testing::corpus_dir() + QLatin1Char('/');

QImage solid(int w, int h, QRgb color, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(color);
    return image;
}

// The bounding box of the pixels that differ from `background`.
QRect covered(const QImage &image, QRgb background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TstFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { set_picture_reader(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-read")); }

    // A solid picture larger than the canvas, put on it fitted, covers exactly the box centred
    // in the exported 78 x 46; the background shows around it and the two margin columns and
    // rows stay free. Pictures that fit on the canvas stay as they are.
    void geometryOnTheCanvas_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("box");
        QTest::newRow("wide") << QSize(400, 100) << QRect(0, 13, 78, 20);
        QTest::newRow("tall") << QSize(100, 400) << QRect(33, 0, 12, 46);   // 11.5 rounds up
        QTest::newRow("same shape as the area") << QSize(780, 460) << QRect(0, 0, 78, 46);
        QTest::newRow("canvas-sized: stays") << QSize(80, 48) << QRect(0, 0, 80, 48);
        QTest::newRow("over the area, within the canvas: stays") << QSize(79, 47) << QRect(0, 0, 79, 47);
        QTest::newRow("a column wider than the canvas") << QSize(81, 48) << QRect(0, 0, 78, 46);
        QTest::newRow("wider only") << QSize(100, 10) << QRect(0, 19, 78, 8);
        QTest::newRow("a line") << QSize(10000, 1) << QRect(0, 22, 78, 1);
        QTest::newRow("smaller: stays at the top-left") << QSize(32, 20) << QRect(0, 0, 32, 20);
        QTest::newRow("exactly the area") << QSize(78, 46) << QRect(0, 0, 78, 46);
    }

    void geometryOnTheCanvas()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, box);
        const FitBox fit = fit_box(picture.width(), picture.height());
        QCOMPARE(QRect(fit.x, fit.y, fit.width, fit.height), box);
        Canvas canvas;
        canvas.setBackgroundColor(console_rgb(1));
        canvas.setBasePicture(fit_to_area(solid(picture.width(), picture.height(), console_rgb(14))));
        QCOMPARE(covered(canvas.image(), canvas.backgroundColor()), box);
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) QCOMPARE(canvas.rgbAt(x, y), console_rgb(14) | 0xFF000000u);
    }

    // Averaging happens in linear light: black and white average to the sRGB grey of half the
    // light (188), not to 128; partly covered pixels count by the part that is covered.
    void averagesLight()
    {
        QImage stripes(4, 2, QImage::Format_RGB32);
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 2; ++y) stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const QImage half = scale_area_average(stripes, QSize(2, 1));
        QCOMPARE(half.format(), QImage::Format_RGB32);
        QCOMPARE(half.pixel(0, 0), qRgb(188, 188, 188));
        QCOMPARE(half.pixel(1, 0), qRgb(188, 188, 188));

        // Three pixels to two: the middle one is split between both.
        QImage three(3, 1, QImage::Format_RGB32);
        three.setPixel(0, 0, qRgb(255, 0, 0));
        three.setPixel(1, 0, qRgb(0, 0, 0));
        three.setPixel(2, 0, qRgb(0, 0, 255));
        const QImage two = scale_area_average(three, QSize(2, 1));
        // 2/3 of full light: sRGB 213.
        QCOMPARE(two.pixel(0, 0), qRgb(213, 0, 0));
        QCOMPARE(two.pixel(1, 0), qRgb(0, 0, 213));

        // A flat colour stays exactly that colour whatever the ratio.
        const QImage flat = scale_area_average(solid(997, 611, console_rgb(3)), QSize(75, 46));
        QCOMPARE(covered(flat, console_rgb(3) | 0xFF000000u), QRect());
    }

    // Transparent pixels add no colour: half transparent black, half red gives half-opaque
    // red, not a darker red; a fully transparent picture stays fully transparent, and on the
    // canvas the background shows through.
    void transparency()
    {
        QImage picture(2, 2, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        picture.setPixel(1, 0, qRgba(255, 0, 0, 255));
        picture.setPixel(1, 1, qRgba(255, 0, 0, 255));
        const QImage one = scale_area_average(picture, QSize(1, 1));
        QCOMPARE(one.format(), QImage::Format_ARGB32);
        QCOMPARE(one.pixel(0, 0), qRgba(255, 0, 0, 128));

        QImage clear(300, 300, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        Canvas canvas;
        canvas.setBackgroundColor(console_rgb(4));
        canvas.setBasePicture(fit_to_area(clear));
        QCOMPARE(covered(canvas.image(), canvas.backgroundColor()), QRect());

        // An opaque disc on a transparent square: only the disc covers the background.
        QImage disc(460, 460, QImage::Format_ARGB32);
        disc.fill(Qt::transparent);
        {
            QPainter p(&disc);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(console_rgb(15)));
            p.drawEllipse(QRectF(115, 115, 230, 230));
        }
        canvas.setBasePicture(fit_to_area(disc));
        const QRect drawn = covered(canvas.image(), canvas.backgroundColor());
        QVERIFY(drawn.isValid());
        QVERIFY(QRect(16 + 11, 11, 24, 24).contains(drawn));   // the disc's quarter of the 46 x 46 box
        QCOMPARE(canvas.rgbAt(39, 23), console_rgb(15) | 0xFF000000u);
    }

    // Each raster format goes through the same scaler: a wide picture saved in it comes back
    // fitted to the same box, and its colours survive (lossy formats within a little).
    void everyFormatFitted_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("png") << QByteArray("png") << 0;
        QTest::newRow("bmp") << QByteArray("bmp") << 0;
        QTest::newRow("tiff") << QByteArray("tiff") << 0;
        QTest::newRow("webp") << QByteArray("webp") << 12;
        QTest::newRow("jpeg") << QByteArray("jpeg") << 12;
    }

    void everyFormatFitted()
    {
        QFETCH(QByteArray, format);
        QFETCH(int, tolerance);
        QVERIFY2(QImageWriter::supportedImageFormats().contains(format), "the image format plugins are missing");
        QImage picture = solid(312, 92, qRgb(0, 170, 170));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, format.constData(), 95));
        const LoadedPicture loaded = load_picture_data(bytes, QString::fromLatin1(format), Placement::FitToArea);
        QVERIFY2(loaded.ok(), qPrintable(loaded.reason()));
        QCOMPARE(loaded.value().size(), QSize(78, 46));
        const QRect box = covered(loaded.value(), 0u);
        QCOMPARE(box, QRect(0, 11, 78, 23));
        const QRgb middle = loaded.value().pixel(39, 23);
        QVERIFY2(qAbs(qRed(middle) - 0) <= tolerance && qAbs(qGreen(middle) - 170) <= tolerance
                     && qAbs(qBlue(middle) - 170) <= tolerance,
                 qPrintable(QString::number(middle, 16)));
        // Unfitted: today's natural size.
        QCOMPARE(load_picture_data(bytes, QString::fromLatin1(format)).value().size(), picture.size());
    }

    // An animated picture gives its first frame.
    void animatedTakesFirstFrame()
    {
        // A looping two-frame GIF89a, 2 x 2: red, then blue.
        const QByteArray gif = QByteArray::fromHex(
            "47494638396102000200800000ff00000000ff21ff0b4e45545343415045322e300301000000"
            "21f90404640000002c00000000020002000002030408140021f90404640000002c0000000002"
            "0002000002034c9814003b");
        const LoadedPicture picture = load_picture_data(gif, QStringLiteral("gif"));
        QVERIFY2(picture.ok(), qPrintable(picture.reason()));
        QCOMPARE(picture.value().pixel(0, 0), qRgb(255, 0, 0));
        QBuffer buffer;
        buffer.setData(gif);
        QImageReader frames(&buffer, "gif");
        QImage frame;
        QVERIFY(frames.read(&frame) && frames.read(&frame));   // the second frame is there, and blue
        QCOMPARE(frame.pixel(0, 0), qRgb(0, 0, 255));
    }

    // A metafile is drawn at its fitted size, so the budget applies to that size: one
    // claiming an enormous page is refused at natural size but draws when fitted.
    void metafileDrawnAtFittedSize()
    {
        const QString path = kCorpus + QStringLiteral("wmf/clipart-libreoffice-odk/beef.wmf");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) QSKIP("corpus metafile missing");
        QByteArray bytes = file.readAll();
        const LoadedPicture fitted = load_picture_data(bytes, QStringLiteral("beef.wmf"), Placement::FitToArea);
        QVERIFY2(fitted.ok(), qPrintable(fitted.reason()));
        QCOMPARE(fitted.value().size(), QSize(78, 46));   // 268 x 208 fits as 59 x 46 at (9, 0)
        const QRect drawn = covered(fitted.value(), 0u);
        QVERIFY(QRect(9, 0, 59, 46).contains(drawn));
        QVERIFY(drawn.width() > 50 && drawn.height() > 40);

        bytes[14] = 1;   // one unit per inch: a page of kilometres
        bytes[15] = 0;
        quint16 sum = 0;
        for (int i = 0; i < 20; i += 2) sum ^= quint16(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8);
        bytes[20] = char(sum & 0xFF);
        bytes[21] = char(sum >> 8);
        QVERIFY(!load_picture_data(bytes, QStringLiteral("huge.wmf")).ok());
        const LoadedPicture huge = load_picture_data(bytes, QStringLiteral("huge.wmf"), Placement::FitToArea);
        QVERIFY2(huge.ok(), qPrintable(huge.reason()));
        QCOMPARE(covered(huge.value(), 0u), drawn);
    }

    // So is an SVG drawing: a thin line drawn at the fitted size stays a solid line, where
    // drawing it large and shrinking would leave a faint one.
    void svgDrawnAtFittedSize()
    {
        QVERIFY2(QImageReader::supportedImageFormats().contains("svg"), "the SVG image format plugin is missing");
        const QByteArray svg =
            "<svg xmlns='http://www.w3.org/2000/svg' width='7800' height='4600' viewBox='0 0 78 46'>"
            "<rect x='0' y='20' width='78' height='1' fill='#ffffff'/></svg>";
        QVERIFY(!load_picture_data(svg, QStringLiteral("line.svg")).ok());   // 7800 x 4600 is over the budget
        const LoadedPicture fitted = load_picture_data(svg, QStringLiteral("line.svg"), Placement::FitToArea);
        QVERIFY2(fitted.ok(), qPrintable(fitted.reason()));
        QCOMPARE(fitted.value().size(), QSize(78, 46));
        QCOMPARE(covered(fitted.value(), 0u), QRect(0, 20, 78, 1));
        QCOMPARE(fitted.value().pixel(40, 20), qRgba(255, 255, 255, 255));
    }
};

QTEST_GUILESS_MAIN(TstFit)
#include "tst_fit.moc"
