// SPDX-License-Identifier: MIT
// SVG drawings cleaned before they are drawn. Every hostile drawing here is made by the test
// and points at real files in a temporary folder: a picture and a style sheet in magenta, a
// colour nothing else here draws. Drawn as they are, in this process, the drawings show the
// magenta (the files are really reachable); cleaned, and loaded through the picture reader as
// Open loads them, they do not.
#include "core/imaging/pictureloader.h"
#include "core/imaging/reader/svgclean.h"
#include "core/imaging/tests/hostilefixture.h"

#include <QBuffer>
#include <QImageReader>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace kpx;

namespace {

// Runs hostile and ordinary drawings through two routes, clean_svg called directly and
// load_picture on a file of the same bytes, and judges both by counting pixels near one colour.
// Each table function feeds the slot of the same name: hostile rows must show no magenta, ordinary
// rows must keep their own colour, and refused rows, given to clean_svg alone, must yield a
// one-line reason. The hostile rows name the files that initTestCase writes, so it has to run
// first.
const QString kSvgOpen = QStringLiteral(
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='80' height='40'>");

QByteArray png_of(const QColor &color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// The pixels of `color` (within a small distance) in the picture.
int count_color(const QImage &image, const QColor &color)
{
    // Stays 0 for a null image, which has no rows. A drawing that could not be rendered therefore
    // passes a check for no magenta but fails a check that a colour is shown.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 when every test holds. For magenta (255, 0, 255) that means red and blue of
            // at least 216 and green of at most 39, so white and black never count.
            n += c.alpha() > 128 && std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40
                 && std::abs(c.blue() - color.blue()) < 40;
        }
    return n;
}

// The drawing drawn here, as the renderer draws what it is given.
QImage draw_here(const QByteArray &document, const QByteArray &format = "svg")
{
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    // Naming the format picks the image handler, so "svgz" and "svg" rows are read as such. A
    // failed read gives a null image.
    QImageReader reader(&buffer, format);
    return reader.read();
}

QByteArray utf16(const QString &text, QStringConverter::Encoding encoding)
{
    // The byte order mark lets an XML parser tell the byte order, as these documents carry no
    // encoding declaration.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

class TstSvgClean : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_picture;   // a magenta PNG
    QString m_sheet;     // CSS that paints everything magenta

    // Returns text, not bytes, so that each row can choose its own encoding. The body goes in
    // unescaped.
    QString svg(const QString &body) const { return kSvgOpen + body + QStringLiteral("</svg>"); }
    QString imageOf(const QString &href, const QString &attribute = QStringLiteral("xlink:href")) const
    {
        // Both values are put in by one arg() call, so a percent sign in the href is not taken for
        // a marker. The href must hold no single quote, which would end the attribute.
        return QStringLiteral("<image x='0' y='0' width='80' height='40' %1='%2'/>").arg(attribute, href);
    }

private slots:
    // Qt Test calls this once before the table functions and the tests, so the paths are set when
    // rows are built from them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Has to come before the first load_picture. KPX_BIN_DIR names the folder of the reader
        // program; without it the path would be just "/kpx-read".
        set_picture_reader(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-read"));
        m_picture = m_dir.filePath(QStringLiteral("outside.png"));
        m_sheet = m_dir.filePath(QStringLiteral("outside.css"));
        QFile picture(m_picture), sheet(m_sheet);
        QVERIFY(picture.open(QIODevice::WriteOnly) && sheet.open(QIODevice::WriteOnly));
        // Both files are flushed and closed when the QFile objects go out of scope at the end of
        // this function, before a drawing refers to them.
        picture.write(png_of(Qt::magenta));
        sheet.write("rect { fill: #ff00ff; } * { fill: #ff00ff; }");
    }

    // The drawings that made the renderer open a file: each draws nothing from outside.
    void outsideFilesAreNotDrawn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");   // how the renderer reads it as it is
        QTest::addColumn<bool>("reachable");      // drawn as it is, the magenta shows
        const QString file = m_picture;
        // Painted first and so beneath the image: where the outside picture is left out, white
        // shows.
        const QString cover = QStringLiteral("<rect width='80' height='40' fill='white'/>");
        // A complete drawing that names the file itself; the rows below wrap it, compress it or
        // relabel it.
        const QByteArray inner = svg(cover + imageOf(file)).toUtf8();

        // The path is hidden by base64 in the outer document, so cleaning has to look into
        // embedded drawings too.
        QTest::newRow("image inside a data: SVG")
            << svg(cover + imageOf(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(inner.toBase64())))
                   .toUtf8()
            << QByteArray("svg") << true;
        QTest::newRow("gzip inside gzip") << fixture::gzip(fixture::gzip(inner)) << QByteArray("svgz") << false;
        // Each ASCII character takes two bytes here ('<' is 3C 00), so a search of the raw bytes
        // for a tag or path would find nothing.
        QTest::newRow("UTF-16, little-endian") << utf16(svg(cover + imageOf(file)), QStringConverter::Utf16LE)
                                               << QByteArray("svg") << true;
        QTest::newRow("UTF-16, big-endian") << utf16(svg(cover + imageOf(file)), QStringConverter::Utf16BE)
                                            << QByteArray("svg") << true;
        // The prefix is bound to no namespace, an error to a namespace-aware parser, and it stands
        // ahead of the reference to the file.
        QTest::newRow("undeclared prefix before the image")
            << svg(QStringLiteral("<g undeclared:x='1'>") + cover + imageOf(file) + QStringLiteral("</g>")).toUtf8()
            << QByteArray("svg") << false;
        // The rectangle has no fill of its own and would be black, so magenta can come only from
        // the sheet.
        QTest::newRow("xml-stylesheet instruction")
            << (QStringLiteral("<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/css\" href=\"%1\"?>").arg(m_sheet)
                + svg(QStringLiteral("<rect width='80' height='40'/>")))
                   .toUtf8()
            << QByteArray("svg") << true;
        // The other ways to name a file: href without a namespace or under another prefix,
        // CSS url() and @import, in attributes and in <style>, a file: URL.
        QTest::newRow("href without namespace") << svg(cover + imageOf(file, QStringLiteral("href"))).toUtf8()
                                                << QByteArray("svg") << false;
        QTest::newRow("href under another prefix")
            << svg(QStringLiteral("<g xmlns:l='http://www.w3.org/1999/xlink'>") + cover + imageOf(file, QStringLiteral("l:href"))
                   + QStringLiteral("</g>"))
                   .toUtf8()
            << QByteArray("svg") << false;
        QTest::newRow("file: URL") << svg(cover + imageOf(QStringLiteral("file://") + file)).toUtf8() << QByteArray("svg")
                                   << false;
        QTest::newRow("@import in <style>")
            << svg(QStringLiteral("<style>@import url(%1);</style><rect width='80' height='40'/>").arg(m_sheet)).toUtf8()
            << QByteArray("svg") << false;
        // Both %1 markers take the same path: the reference stands once as a presentation
        // attribute and once inside style, two places to clean.
        QTest::newRow("url() of a file in fill")
            << svg(QStringLiteral("<rect width='80' height='40' fill='url(%1#p)' style='fill:url(%1#p)'/>").arg(m_sheet))
                   .toUtf8()
            << QByteArray("svg") << false;
        // The renderer draws this although the type says PNG, so the declared type cannot decide
        // whether embedded data needs cleaning.
        QTest::newRow("data: PNG that is an SVG naming a file")
            << svg(cover + imageOf(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(inner.toBase64()))).toUtf8()
            << QByteArray("svg") << true;
        QTest::newRow("external entity")
            << (QStringLiteral("<!DOCTYPE svg [<!ENTITY outside SYSTEM '%1'>]>").arg(m_sheet)
                + svg(cover + QStringLiteral("<text y='20'>&outside;</text>")))
                   .toUtf8()
            << QByteArray("svg") << false;
        // Drawings inside drawings, deeper than the limit: the innermost is left out.
        QByteArray nested = inner;
        // Each turn wraps the last result once more, which leaves the drawing that names the file
        // kDrawingNestingLimit + 2 levels below the outermost one. Base64 adds about a third to
        // the size at each level.
        for (int level = 0; level < kDrawingNestingLimit + 2; ++level)
            nested = svg(cover + imageOf(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(nested.toBase64())))
                         .toUtf8();
        QTest::newRow("drawings nested deeper than the limit") << nested << QByteArray("svg") << false;
    }

    void outsideFilesAreNotDrawn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(bool, reachable);
        // Proves that the reference works before cleaning; otherwise a row could pass merely
        // because its path was wrong. A false value only skips this step and does not assert that
        // nothing shows.
        if (reachable) {
            const QImage raw = draw_here(bytes, format);
            QVERIFY2(count_color(raw, Qt::magenta) > 0, "the drawing as it is does not reach the file");
        }
        const CleanDrawing cleaned = clean_svg(bytes);
        if (cleaned.ok()) {
            // Looks for the folder's path in the bytes, which also catches a reference that this
            // renderer would not follow. A path within base64 is not visible here; the pixel count
            // below covers it.
            QVERIFY(!cleaned.svg.contains(QFile::encodeName(m_dir.path())));
            QVERIFY(!cleaned.svg.contains("<!DOCTYPE") && !cleaned.svg.contains("<?xml-stylesheet"));
            const QImage here = draw_here(cleaned.svg);
            QCOMPARE(count_color(here, Qt::magenta), 0);
        } else {
            QVERIFY(!cleaned.refusal.contains(QLatin1Char('\n')));
        }
        // Open, through the picture reader: a refusal or a drawing without the magenta.
        const QString path = m_dir.filePath(QStringLiteral("hostile.") + QString::fromLatin1(format));
        // Rows of one format share a file name, so Truncate is needed to drop the tail of a longer
        // earlier drawing.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Flushes the buffered bytes, so that the reader finds the whole drawing on disk.
        file.close();
        const LoadedPicture picture = load_picture(path);
        if (picture.ok()) QCOMPARE(count_color(picture.value(), Qt::magenta), 0);
        else QVERIFY2(!picture.reason().contains(QLatin1Char('\n')), qPrintable(picture.reason()));
    }

    // What a drawing is made of survives cleaning: shapes, gradients by reference, text in any
    // encoding, CSS in <style>, pictures inside the document, drawings inside drawings.
    void ordinaryDrawingsAreDrawn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("shown");
        const QString green = QString::fromLatin1(png_of(QColor(0, 255, 0)).toBase64());
        // The left half is blue through the gradient, whose two stops are equal to make it flat,
        // and the right half is the green picture. One body thus serves rows that look for either
        // colour.
        const QString body = QStringLiteral(
            "<defs><linearGradient id='g'><stop offset='0' stop-color='#0000ff'/><stop offset='1' stop-color='#0000ff'/>"
            "</linearGradient></defs><rect width='40' height='40' fill='url(#g)'/>"
            "<image x='40' width='40' height='40' xlink:href='data:image/png;base64,%1'/>").arg(green);
        QTest::newRow("gradient by reference") << svg(body).toUtf8() << QColor(0, 0, 255);
        QTest::newRow("picture inside the document") << svg(body).toUtf8() << QColor(0, 255, 0);
        QTest::newRow("compressed") << fixture::gzip(svg(body).toUtf8()) << QColor(0, 255, 0);
        QTest::newRow("UTF-16") << utf16(svg(body), QStringConverter::Utf16LE) << QColor(0, 0, 255);
        // In Latin-1 the accented letter is the single byte E9, which is not valid UTF-8 before
        // '<', so the declared encoding has to be honoured.
        QTest::newRow("Latin-1 declared")
            << (QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>")
                + svg(QStringLiteral("<title>caf\u00e9</title><rect width='80' height='40' fill='#ff0000'/>")).toLatin1())
            << QColor(255, 0, 0);
        QTest::newRow("CSS in <style>")
            << svg(QStringLiteral("<style type='text/css'>.a { fill: #ffff00; }</style><rect class='a' width='80' height='40'/>"))
                   .toUtf8()
            << QColor(255, 255, 0);
        QTest::newRow("drawing inside a drawing")
            << svg(imageOf(QStringLiteral("data:image/svg+xml;base64,")
                           + QString::fromLatin1(svg(QStringLiteral("<rect width='80' height='40' fill='#00ffff'/>")).toUtf8().toBase64())))
                   .toUtf8()
            << QColor(0, 255, 255);
        // The colour is known only through the entity, so red shows only if the reference is
        // replaced by its value.
        QTest::newRow("DOCTYPE with entities of its own")
            << (QByteArray("<!DOCTYPE svg [<!ENTITY c '#ff0000'>]>")
                + svg(QStringLiteral("<rect width='80' height='40' fill='&c;'/>")).toUtf8())
            << QColor(255, 0, 0);
    }

    void ordinaryDrawingsAreDrawn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, shown);
        const CleanDrawing cleaned = clean_svg(bytes);
        QVERIFY2(cleaned.ok(), qPrintable(cleaned.refusal));
        // A half of the 80 by 40 drawing is 1600 pixels, so 100 leaves ample room for blended
        // edges while ruling out a stray match.
        QVERIFY(count_color(draw_here(cleaned.svg), shown) > 100);
        // The compressed row is saved under this plain .svg name too, so it has to be recognised
        // by its content.
        const QString path = m_dir.filePath(QStringLiteral("ordinary.svg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const LoadedPicture picture = load_picture(path);
        QVERIFY2(picture.ok(), qPrintable(picture.reason()));
        QVERIFY(count_color(picture.value(), shown) > 100);
    }

    // Documents that are refused, each with one line saying why.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not XML") << QByteArray("<svg><rect></svg>") << "The drawing cannot be read (";
        // Well-formed XML, so only the root element can be the reason for refusal.
        QTest::newRow("not SVG") << QByteArray("<html xmlns='http://www.w3.org/1999/xhtml'/>") << "The file is not an SVG drawing.";
        QTest::newRow("empty") << QByteArray() << "The drawing cannot be read (";
        QTest::newRow("gzip inside gzip") << fixture::gzip(fixture::gzip(svg({}).toUtf8()))
                                          << "The compressed drawing holds another compressed file";
        // The first 20 bytes are the 10-byte gzip header and 10 bytes of compressed data; the rest
        // of the data and the closing checksum and length are gone.
        QTest::newRow("damaged gzip") << fixture::gzip(svg({}).toUtf8()).left(20) << "The compressed drawing is damaged.";
        // The spaces alone reach the limit and the drawing takes the total past it. White space
        // after the root element is legal XML, so size is the only thing wrong.
        QTest::newRow("gzip unpacking past the limit")
            << fixture::gzip(svg({}).toUtf8() + QByteArray(kDrawingSizeLimit, ' ')) << "The compressed drawing is too large";
    }

    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const CleanDrawing cleaned = clean_svg(bytes);
        QVERIFY(!cleaned.ok());
        // Compares the start only, since the text after an opening bracket may vary with the error
        // found.
        QVERIFY2(cleaned.refusal.startsWith(reason), qPrintable(cleaned.refusal));
        QVERIFY(!cleaned.refusal.contains(QLatin1Char('\n')));
    }
};

QTEST_MAIN(TstSvgClean)
#include "tst_svgclean.moc"
