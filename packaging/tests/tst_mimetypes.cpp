// SPDX-License-Identifier: MIT
// The desktop entry's MimeType names every type the program opens, and nothing else: each
// picture format the open dialog offers (readable_picture_suffixes, by the system's MIME
// database) and the console screens, whose types packaging/kpx-mime.xml defines.
#include "core/imaging/pictureloader.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The MimeType key of a desktop entry.
QSet<QString> desktop_mime_types(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QSet<QString> out;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("MimeType="))) continue;
        for (const QString &type : line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts)) out.insert(type);
    }
    return out;
}

// The types a shared-mime-info package defines, by the extension of their "*.ext" globs.
QHash<QString, QString> package_types_by_suffix(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QHash<QString, QString> out;
    QXmlStreamReader xml(&file);
    QString type;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("mime-type")) type = xml.attributes().value(QLatin1String("type")).toString();
        if (xml.name() == QLatin1String("glob")) {
            const QString pattern = xml.attributes().value(QLatin1String("pattern")).toString();
            if (pattern.startsWith(QLatin1String("*."))) out.insert(pattern.mid(2).toLower(), type);
        }
    }
    return out;
}

} // namespace

class TestMimeTypes : public QObject {
    Q_OBJECT
private slots:
    void desktopEntryListsWhatTheProgramOpens();
};

void TestMimeTypes::desktopEntryListsWhatTheProgramOpens()
{
    const QSet<QString> listed = desktop_mime_types(QStringLiteral(KPX_DESKTOP_FILE));
    QVERIFY2(!listed.isEmpty(), "no MimeType in " KPX_DESKTOP_FILE);
    const QHash<QString, QString> screens = package_types_by_suffix(QStringLiteral(KPX_MIME_PACKAGE));
    for (const char *suffix : {"ans", "pcb", "bas"})
        QVERIFY2(screens.contains(QLatin1String(suffix)), qPrintable(QStringLiteral("kpx-mime.xml defines no type for .%1").arg(suffix)));

    QStringList pictures = kpx::readable_picture_suffixes();
    // Qt's PNM reader is named after .ppm, .pgm and .pbm but reads a .pnm file by its content.
    if (pictures.contains(QLatin1String("ppm"))) pictures << QStringLiteral("pnm");
    for (const char *expected : {"png", "jpg", "bmp", "ico", "wmf", "svg", "svgz", "pbm", "xpm", "xbm", "icns"})
        QVERIFY2(pictures.contains(QLatin1String(expected)),
                 qPrintable(QStringLiteral(".%1 is not readable (are Qt's image format plugins installed?)").arg(expected)));

    QMimeDatabase db;
    QSet<QString> opened; // the listed names of the types the program opens
    QStringList missing, unnamed;
    auto require = [&](const QString &suffix, const QMimeType &type) {
        QStringList names = type.aliases();
        names.prepend(type.name());
        for (const QString &name : names)
            if (listed.contains(name)) { opened.insert(name); return; }
        missing << QStringLiteral(".%1 (%2)").arg(suffix, type.name());
    };
    for (const QString &suffix : pictures) {
        const QMimeType type = db.mimeTypeForFile(QStringLiteral("picture.") + suffix, QMimeDatabase::MatchExtension);
        if (type.isDefault()) unnamed << suffix; // no MIME type to list (.jfif)
        else require(suffix, type);
    }
    for (auto it = screens.cbegin(); it != screens.cend(); ++it) {
        if (listed.contains(it.value())) opened.insert(it.value());
        else missing << QStringLiteral(".%1 (%2)").arg(it.key(), it.value());
    }
    if (!unnamed.isEmpty()) qInfo("readable, but with no MIME type of their own: .%s", qPrintable(unnamed.join(QLatin1String(", ."))));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("opened but not in MimeType: ") + missing.join(QLatin1String(", "))));
    const QSet<QString> extra = listed - opened;
    QVERIFY2(extra.isEmpty(), qPrintable(QStringLiteral("in MimeType but not opened: ") + QStringList(extra.cbegin(), extra.cend()).join(QLatin1String(", "))));
}

QTEST_GUILESS_MAIN(TestMimeTypes)
#include "tst_mimetypes.moc"
