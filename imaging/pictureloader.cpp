#include "imaging/pictureloader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace kpx {

namespace {

LoadedPicture decode(QImageReader &reader)
{
    LoadedPicture out;
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > kPictureByteBudget) {
        out.error = QStringLiteral("The picture is too large (%1 x %2 pixels).").arg(size.width()).arg(size.height());
        return out;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        out.error = QStringLiteral("The file is not a picture that can be read (%1).").arg(reader.errorString());
        return out;
    }
    out.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return out;
}

struct BudgetGuard {
    int previous;
    BudgetGuard() : previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(int(kPictureByteBudget / (1024 * 1024)));
    }
    ~BudgetGuard() { QImageReader::setAllocationLimit(previous); }
};

} // namespace

LoadedPicture load_picture(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) return {{}, QStringLiteral("The file does not exist.")};
    if (info.isDir()) return {{}, QStringLiteral("This is a folder, not a picture file.")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("The file cannot be read (%1).").arg(file.errorString())};
    if (file.size() == 0) return {{}, QStringLiteral("The file is empty.")};
    BudgetGuard guard;
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setDecideFormatFromContent(true);
    return decode(reader);
}

LoadedPicture load_picture_data(const QByteArray &data, const QString &hint)
{
    if (data.isEmpty()) return {{}, QStringLiteral("The file is empty.")};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    BudgetGuard guard;
    QImageReader reader(&buffer, QFileInfo(hint).suffix().toLower().toLatin1());
    reader.setDecideFormatFromContent(true);
    return decode(reader);
}

} // namespace kpx
