// SPDX-License-Identifier: MIT
// The PNG and JPEG decoders that use libpng and libjpeg directly against Qt's own readers: for
// every kind of PNG (each colour type and depth, with and without a transparent colour or
// palette opacity, indices past the palette) and JPEG (colour, grey, progressive, reduced at
// decode), the picture the reader hands back is pixel for pixel and format for format what Qt's
// readers and the fit give. Files are written by libpng and Qt's writers in the test. A fitted
// PNG is scaled while it is read: the same result as the whole picture fitted, and a PNG of
// 16000 x 16000 pixels, far over the picture budget, converts.
#include "core/imaging/fit.h"
#include "core/imaging/reader/decodepicture.h"
#include "core/imaging/reader/directdecode.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtTest>

#include <png.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace kpx;

namespace {

// A PNG written by libpng: `sample(x, y, channel)` gives each sample (0..2^depth-1).
struct PngSpec {
    int width = 1, height = 1;
    int type = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    int paletteSize = 0;                    // palette entries (palette type)
    std::vector<png_byte> paletteAlpha;     // tRNS of a palette
    int transparentLevel = -1;              // tRNS of grey or RGB (grey level, or all three channels)
};

void write_to(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// The same with every row made whole by `fill_row(y, row)` (packed as the file keeps it).
QByteArray make_png_rows(const PngSpec &spec, const std::function<void(int, std::vector<png_byte> &)> &fill_row);

QByteArray make_png(const PngSpec &spec, const std::function<int(int, int, int)> &sample)
{
    const int channels = spec.type == PNG_COLOR_TYPE_RGB ? 3 : spec.type == PNG_COLOR_TYPE_RGBA ? 4
                         : spec.type == PNG_COLOR_TYPE_GRAY_ALPHA                                ? 2
                                                                                                 : 1;
    return make_png_rows(spec, [&](int y, std::vector<png_byte> &row) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const int v = sample(x, y, c);
                const int index = x * channels + c;
                if (spec.depth == 16) {
                    row[std::size_t(index) * 2] = png_byte(v >> 8);
                    row[std::size_t(index) * 2 + 1] = png_byte(v & 255);
                } else if (spec.depth == 8) {
                    row[std::size_t(index)] = png_byte(v);
                } else {
                    const int perByte = 8 / spec.depth;
                    const int shift = 8 - spec.depth * (index % perByte + 1);
                    row[std::size_t(index / perByte)] |= png_byte(v << shift);
                }
            }
    });
}

QByteArray make_png_rows(const PngSpec &spec, const std::function<void(int, std::vector<png_byte> &)> &fill_row)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, write_to, nullptr);
    png_set_benign_errors(png, 1);   // palette indices past the palette are written as asked
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.depth, spec.type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (int i = 0; i < spec.paletteSize; ++i)
        palette.push_back(png_color{png_byte(i * 37 & 255), png_byte((255 - i * 11) & 255), png_byte(i * 5 & 255)});
    if (spec.type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), spec.paletteSize);
    png_color_16 trans{};
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
    if (spec.transparentLevel >= 0) {
        trans.gray = trans.red = trans.green = trans.blue = png_uint_16(spec.transparentLevel);
        png_set_tRNS(png, info, nullptr, 0, &trans);
    }
    png_write_info(png, info);
    const int passes = spec.interlaced ? png_set_interlace_handling(png) : 1;
    std::vector<png_byte> row(png_get_rowbytes(png, info) + 16);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < spec.height; ++y) {
            fill_row(y, row);
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A pattern that visits every level of a depth: gradients, stripes and noise.
int pattern(int x, int y, int c, int depth)
{
    const int top = (1 << depth) - 1;
    const unsigned h = unsigned(x) * 2654435761u ^ unsigned(y) * 40503u ^ unsigned(c) * 97u;
    if ((x / 7 + y / 5) % 3 == 0) return int(h >> 7) & top;
    return (x * 13 + y * 7 + c * 29) * top / 255 % (top + 1);
}

QByteArray make_jpeg(const QImage &image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

QImage photo_like(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255 / std::max(1, width - 1)) ^ (y & 31), (y * 255 / std::max(1, height - 1)),
                                      int(unsigned(x * 7 + y * 13) * 2654435761u >> 24)));
    return image;
}

// The picture as Qt's readers decode it and the loader converts and fits it: the path every
// PNG and JPEG took before the direct decoders.
QImage through_qt(const QByteArray &bytes, Placement placement, QSize reduced = {})
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (reduced.isValid()) reader.setScaledSize(reduced);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    const QImage out = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return placement == Placement::FitToArea ? fit_to_area(out) : out;
}

LoadedPicture through_loader(const QByteArray &bytes, Placement placement)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode_raster_picture(buffer, "png", placement);
}

bool taken_directly_png(const QByteArray &bytes, Placement placement)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode_png_direct(buffer, placement).has_value();
}

// Where two pictures differ, for the failure message.
QString first_difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return QStringLiteral("%1x%2 format %3 against %4x%5 format %6")
            .arg(a.width()).arg(a.height()).arg(int(a.format())).arg(b.width()).arg(b.height()).arg(int(b.format()));
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel %1,%2: %3 against %4").arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
    return {};
}

} // namespace

class TstDirectDecode : public QObject {
    Q_OBJECT

private slots:
    void pngAsQtReadsIt_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("paletteSize");
        QTest::addColumn<int>("opaquePaletteEntries");   // palette: tRNS entries (-1: none)
        QTest::addColumn<int>("transparentLevel");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<bool>("taken");                 // by the direct decoder
        const int G = PNG_COLOR_TYPE_GRAY, P = PNG_COLOR_TYPE_PALETTE, RGB = PNG_COLOR_TYPE_RGB,
                  RGBA = PNG_COLOR_TYPE_RGBA, GA = PNG_COLOR_TYPE_GRAY_ALPHA;
        QTest::newRow("grey 1") << G << 1 << 0 << -1 << -1 << false << true;
        QTest::newRow("grey 1, black transparent") << G << 1 << 0 << -1 << 0 << false << true;
        QTest::newRow("grey 1, white transparent") << G << 1 << 0 << -1 << 1 << false << true;
        QTest::newRow("grey 2") << G << 2 << 0 << -1 << -1 << false << true;
        QTest::newRow("grey 2, a level transparent") << G << 2 << 0 << -1 << 2 << false << true;
        QTest::newRow("grey 4") << G << 4 << 0 << -1 << -1 << false << true;
        QTest::newRow("grey 4, a level transparent") << G << 4 << 0 << -1 << 9 << false << true;
        QTest::newRow("grey 8") << G << 8 << 0 << -1 << -1 << false << true;
        QTest::newRow("grey 8, a level transparent") << G << 8 << 0 << -1 << 77 << false << true;
        QTest::newRow("grey 16") << G << 16 << 0 << -1 << -1 << false << false;
        QTest::newRow("grey 16, a level transparent") << G << 16 << 0 << -1 << 4000 << false << false;
        QTest::newRow("grey and opacity 8") << GA << 8 << 0 << -1 << -1 << false << true;
        QTest::newRow("grey and opacity 16") << GA << 16 << 0 << -1 << -1 << false << false;
        QTest::newRow("rgb 8") << RGB << 8 << 0 << -1 << -1 << false << true;
        QTest::newRow("rgb 8, a colour transparent") << RGB << 8 << 0 << -1 << 0 << false << true;
        QTest::newRow("rgb 16") << RGB << 16 << 0 << -1 << -1 << false << false;
        QTest::newRow("rgba 8") << RGBA << 8 << 0 << -1 << -1 << false << true;
        QTest::newRow("rgba 16") << RGBA << 16 << 0 << -1 << -1 << false << false;
        QTest::newRow("palette 1") << P << 1 << 2 << -1 << -1 << false << true;
        QTest::newRow("palette 2") << P << 2 << 4 << -1 << -1 << false << true;
        QTest::newRow("palette 4") << P << 4 << 16 << -1 << -1 << false << true;
        QTest::newRow("palette 8") << P << 8 << 256 << -1 << -1 << false << true;
        QTest::newRow("palette 8, opacity for some") << P << 8 << 200 << 50 << -1 << false << true;
        QTest::newRow("palette 8, opaque tRNS") << P << 8 << 64 << 64 << -1 << false << true;
        QTest::newRow("palette 4, indices past it") << P << 4 << 5 << -1 << -1 << false << true;
        QTest::newRow("palette 4, indices past it, opacity") << P << 4 << 5 << 3 << -1 << false << true;
        QTest::newRow("rgb 8 interlaced") << RGB << 8 << 0 << -1 << -1 << true << false;
    }

    // Each kind at its natural size, fitted without scaling (it fits on the canvas), and fitted
    // with scaling (read a row at a time into the scaler).
    void pngAsQtReadsIt()
    {
        QFETCH(int, type);
        QFETCH(int, depth);
        QFETCH(int, paletteSize);
        QFETCH(int, opaquePaletteEntries);
        QFETCH(int, transparentLevel);
        QFETCH(bool, interlaced);
        QFETCH(bool, taken);
        for (const QSize size : {QSize(37, 23), QSize(301, 173)}) {
            PngSpec spec;
            spec.width = size.width();
            spec.height = size.height();
            spec.type = type;
            spec.depth = depth;
            spec.interlaced = interlaced;
            spec.paletteSize = paletteSize;
            spec.transparentLevel = transparentLevel;
            for (int i = 0; i < opaquePaletteEntries; ++i) spec.paletteAlpha.push_back(png_byte(i * 97 % 256));
            if (opaquePaletteEntries > 0 && paletteSize == opaquePaletteEntries)
                std::fill(spec.paletteAlpha.begin(), spec.paletteAlpha.end(), png_byte(255));
            // Palette indices run past a short palette where one is asked for (a damaged file).
            const int top = type == PNG_COLOR_TYPE_PALETTE ? (paletteSize < (1 << depth) ? (1 << depth) - 1 : paletteSize - 1)
                                                           : (1 << depth) - 1;
            const QByteArray png = make_png(spec, [&](int x, int y, int c) {
                const int v = pattern(x, y, c, depth);
                if (type == PNG_COLOR_TYPE_PALETTE) return v % (top + 1);
                if (transparentLevel >= 0 && (x + y) % 5 == 0) return transparentLevel;
                return v;
            });
            QVERIFY(!png.isEmpty());
            for (const Placement placement : {Placement::NaturalSize, Placement::FitToArea}) {
                const QImage expected = through_qt(png, placement);
                QVERIFY(!expected.isNull());
                const LoadedPicture got = through_loader(png, placement);
                QVERIFY2(got.ok(), qPrintable(got.reason()));
                const QString difference = first_difference(got.value(), expected);
                QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1 x %2, %3: %4")
                                                              .arg(size.width()).arg(size.height())
                                                              .arg(placement == Placement::FitToArea ? "fitted" : "natural size", difference)));
                QCOMPARE(taken_directly_png(png, placement), taken);
            }
        }
    }

    void jpegAsQtReadsIt_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("progressive");
        QTest::newRow("photo") << QSize(640, 427) << false << false;
        QTest::newRow("grey") << QSize(320, 200) << true << false;
        QTest::newRow("progressive") << QSize(333, 211) << false << true;
        QTest::newRow("small") << QSize(50, 30) << false << false;
        // Large enough to be decoded at an eighth: exact, and with the odd pixel (which Qt smooths
        // down to the size asked, and the direct decoder leaves to Qt).
        QTest::newRow("reduced at decode") << QSize(4000, 2000) << false << false;
        QTest::newRow("reduced at decode, odd size") << QSize(4001, 2003) << false << false;
    }

    void jpegAsQtReadsIt()
    {
        QFETCH(QSize, size);
        QFETCH(bool, grey);
        QFETCH(bool, progressive);
        QImage source = photo_like(size.width(), size.height());
        if (grey) source = source.convertToFormat(QImage::Format_Grayscale8);
        const QByteArray jpeg = make_jpeg(source, progressive);
        QVERIFY(!jpeg.isEmpty());
        for (const Placement placement : {Placement::NaturalSize, Placement::FitToArea}) {
            if (placement == Placement::NaturalSize && qint64(size.width()) * size.height() > 4'000'000) continue;
            // The reduced size the loader asks Qt's reader for, as decodepicture.cpp chooses it.
            QSize reduced;
            if (placement == Placement::FitToArea && qint64(size.width()) * size.height() > 4ll * 1024 * 1024) {
                const FitBox box = fit_box(size.width(), size.height());
                for (const int d : {8, 4, 2})
                    if (!reduced.isValid() && size.width() / d >= 4 * box.width && size.height() / d >= 4 * box.height)
                        reduced = QSize(size.width() / d, size.height() / d);
            }
            const QImage expected = through_qt(jpeg, placement, reduced);
            QVERIFY(!expected.isNull());
            QBuffer buffer;
            buffer.setData(jpeg);
            buffer.open(QIODevice::ReadOnly);
            const LoadedPicture got = decode_raster_picture(buffer, "jpg", placement);
            QVERIFY2(got.ok(), qPrintable(got.reason()));
            const QString difference = first_difference(got.value(), expected);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    // What the direct decoders do not take goes to Qt's readers, which say what is wrong: the
    // same message as before for a damaged file.
    void damagedFilesAsBefore_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        PngSpec spec;
        spec.width = 90;
        spec.height = 60;
        const QByteArray png = make_png(spec, [](int x, int y, int c) { return pattern(x, y, c, 8); });
        QByteArray badCrc = png;
        const qsizetype idat = badCrc.indexOf("IDAT");
        badCrc[idat + 8] = char(badCrc[idat + 8] ^ 0x55);   // inside the compressed data
        QTest::newRow("png, data damaged") << badCrc << QString();
        QTest::newRow("png, cut short") << png.left(png.size() - 40)
                                        << QStringLiteral("The picture is cut short: the file ends before its last row.");
        const QByteArray jpeg = make_jpeg(photo_like(200, 100), false);
        QTest::newRow("jpeg, cut short") << jpeg.left(jpeg.size() / 2)
                                         << QStringLiteral("The picture is cut short: the file ends before its last row.");
        QByteArray badHeader = jpeg;
        badHeader[2 + 2 + 2] = 'X';   // the APP0 segment's name, then a damaged frame
        for (qsizetype i = badHeader.indexOf("\xFF\xC0"); i >= 0 && i < badHeader.indexOf("\xFF\xC0") + 6; ++i) badHeader[i + 2] = 0;
        QTest::newRow("jpeg, frame damaged") << badHeader << QString();
        // Found by fuzzing: a JPEG start and no header to speak of (the pixel format Qt's reader
        // tells for it is a value it never set; the fuzz seed of the same bytes checks that).
        QTest::newRow("jpeg without a header") << QByteArray::fromHex("ffd8ff00000100020010101000000000") << QString();
    }

    void damagedFilesAsBefore()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const LoadedPicture got = decode_raster_picture(buffer, "x", Placement::FitToArea);
        QVERIFY(!got.ok());
        if (!reason.isEmpty()) QCOMPARE(got.reason(), reason);
        else QVERIFY2(got.reason().startsWith(QLatin1String("The picture cannot be read")), qPrintable(got.reason()));
    }

    // Scaled a row at a time: the result of fitting the whole picture, for pictures of sizes and
    // proportions where the output rows and columns take one, two or many input ones.
    void rowsScaleAsTheWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("wide") << QSize(1000, 81) << false;
        QTest::newRow("tall, with opacity") << QSize(81, 1000) << true;
        QTest::newRow("just over the canvas") << QSize(81, 49) << true;
        QTest::newRow("odd proportions") << QSize(997, 613) << false;
    }

    void rowsScaleAsTheWhole()
    {
        QFETCH(QSize, size);
        QFETCH(bool, alpha);
        QImage picture(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, qRgba(pattern(x, y, 0, 8), pattern(x, y, 1, 8), pattern(x, y, 2, 8),
                                             alpha ? pattern(x, y, 3, 8) : 255));
        const FitBox box = fit_box(size.width(), size.height());
        AreaAverager averager(size.width(), size.height(), QSize(box.width, box.height), alpha);
        for (int y = 0; y < size.height(); ++y) averager.add_row(y, reinterpret_cast<const QRgb *>(picture.constScanLine(y)));
        const QString difference = first_difference(place_in_area(averager.result(), box), fit_to_area(picture));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A PNG of 16000 x 16000 pixels (a gigabyte as 32-bit pixels, sixteen times the picture
    // budget) converts fitted: read a row at a time and scaled while it is read. At its natural
    // size it is still refused as too large.
    void hugePngConvertsFitted()
    {
        PngSpec spec;
        spec.width = 16000;
        spec.height = 16000;
        spec.type = PNG_COLOR_TYPE_PALETTE;
        spec.depth = 1;
        spec.paletteSize = 2;
        // A white disc on a dark ground: the fitted picture shows it in the middle.
        const QByteArray png = make_png_rows(spec, [](int y, std::vector<png_byte> &row) {
            std::fill(row.begin(), row.end(), 0);
            const qint64 dy = y - 8000, r2 = 4000ll * 4000 - dy * dy;
            if (r2 <= 0) return;
            const int half = int(std::sqrt(double(r2)));
            for (int x = 8000 - half; x < 8000 + half; ++x) row[std::size_t(x / 8)] |= png_byte(0x80 >> (x % 8));
        });
        QVERIFY(!png.isEmpty());
        QVERIFY(png.size() < 8 * 1024 * 1024);
        const LoadedPicture fitted = through_loader(png, Placement::FitToArea);
        QVERIFY2(fitted.ok(), qPrintable(fitted.reason()));
        const QImage image = fitted.value();
        QCOMPARE(image.size(), QSize(kFitAreaWidth, kFitAreaHeight));
        const FitBox box = fit_box(16000, 16000);
        const QRgb centre = image.pixel(box.x + box.width / 2, box.y + box.height / 2);
        const QRgb corner = image.pixel(box.x, box.y);
        // Palette entry 1 is (37, 244, 5), entry 0 is (0, 255, 0).
        QCOMPARE(centre, qRgb(37, 244, 5));
        QCOMPARE(corner, qRgb(0, 255, 0));
        const LoadedPicture whole = through_loader(png, Placement::NaturalSize);
        QVERIFY(!whole.ok());
        QVERIFY2(whole.reason().contains(QLatin1String("too large")), qPrintable(whole.reason()));
    }
};

QTEST_GUILESS_MAIN(TstDirectDecode)
#include "tst_directdecode.moc"
