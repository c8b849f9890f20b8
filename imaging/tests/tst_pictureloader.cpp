/*
 * Feeds bitmaps and broken input to load_picture and load_picture_data, and checks the pixels or
 * the error that comes back. Good bitmaps come from Qt's own BMP writer through bmpBytes; lyingBmp
 * builds headers with false sizes by hand. load_picture takes a path, so write() first puts the
 * bytes into a temporary directory, which initTestCase checks before the other tests run.
 */
#include "imaging/pictureloader.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace kpx;

namespace {

QByteArray bmpBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A 24-bit bitmap header that claims width x height but carries only a few bytes of pixels.
QByteArray lyingBmp(qint32 width, qint32 height)
{
    // A BMP has a 14-byte file header and a 40-byte info header, so the pixels start at offset 54;
    // 16 bytes of them follow.
    QByteArray b(54 + 16, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, reinterpret_cast<uchar *>(b.data() + at)); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, reinterpret_cast<uchar *>(b.data() + at)); };
    b[0] = 'B'; b[1] = 'M';
    put32(2, b.size());
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    put16(26, 1);
    put16(28, 24);
    return b;
}

} // namespace

class TestPictureLoader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void readsBitmapsExactly();
    void badInput_data();
    void badInput();

private:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // Aborts the run, since QVERIFY returns without a value and cannot be used in a function
        // that returns a path.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write fixture");
        return path;
    }
    QTemporaryDir m_dir;
};

void TestPictureLoader::readsBitmapsExactly()
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(qRgb(0x80, 0, 0));
    // The odd pixel sits in a corner, so an image flipped or mirrored on the way would fail the
    // comparison below.
    image.setPixel(4, 2, qRgb(0xC0, 0xC0, 0xC0));
    const QString path = write("Logo.Bmp", bmpBytes(image));
    const LoadedPicture p = load_picture(path);
    QVERIFY2(p.ok(), qPrintable(p.error));
    QCOMPARE(p.image.size(), QSize(5, 3));
    QCOMPARE(p.image.pixel(4, 2), qRgb(0xC0, 0xC0, 0xC0));
    QCOMPARE(p.image.pixel(0, 0), qRgb(0x80, 0, 0));
    // A bitmap under a misleading name still decodes from its content.
    QVERIFY(load_picture(write("really-a-bitmap.png", bmpBytes(image))).ok());
    QVERIFY(load_picture_data(bmpBytes(image)).ok());
}

void TestPictureLoader::badInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");   // empty name: the path is used as given
    QTest::newRow("empty") << "empty.bmp" << QByteArray();
    QTest::newRow("garbage") << "garbage.bmp" << QByteArray("this is not a picture at all");
    // Four bytes a pixel would make 40,000,000,000 bytes, against a budget of 67,108,864.
    QTest::newRow("header claims 100000 x 100000") << "huge.bmp" << lyingBmp(100000, 100000);
    QTest::newRow("header claims negative width") << "neg.bmp" << lyingBmp(-5, 5);
    QTest::newRow("missing") << "" << QByteArray("/nonexistent/dir/x.bmp");
}

void TestPictureLoader::badInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = name.isEmpty() ? QString::fromLatin1(bytes) : write(name, bytes);
    const LoadedPicture p = load_picture(path);
    QVERIFY(!p.ok());
    QVERIFY(!p.error.isEmpty());
    QVERIFY(!p.error.contains('\n'));
    // The row without a name holds a path instead of file contents, so it is left out here.
    if (!name.isEmpty()) QVERIFY(!load_picture_data(bytes, name).ok());
}

QTEST_GUILESS_MAIN(TestPictureLoader)
#include "tst_pictureloader.moc"
