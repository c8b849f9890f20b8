// SPDX-License-Identifier: MIT
#include "ui/common/look.h"

#include "assets/artwork.h"

#include <QImageReader>
#include <QLabel>
#include <QPainter>

namespace kpx {

QFont small_font()
{
    QFont f(QStringLiteral("Small Fonts"), 6);
    f.setBold(false);   // resolved explicitly, so a window's bold font is not inherited
    return f;
}

QFont dialog_font(bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}

QRect twips(int left, int top, int width, int height)
{
    return QRect(qRound(left / 15.0), qRound(top / 15.0), qRound(width / 15.0), qRound(height / 15.0));
}

QPixmap asset_pixmap(const QString &name, QSize size)
{
    static const bool registered = (init_artwork(), true);
    Q_UNUSED(registered);
    // Read as the PNG it is: a reader left to guess the format would first ask every image
    // plugin on the machine, loading them all while the window is still being built.
    QImageReader reader(QStringLiteral(":/assets/%1.png").arg(name), "png");
    reader.setAutoDetectImageFormat(false);
    if (const QImage image = reader.read(); !image.isNull()) return QPixmap::fromImage(image);
    QPixmap p(size);
    p.fill(QColor(160, 160, 160));
    QPainter painter(&p);
    painter.setPen(Qt::white);
    painter.setFont(small_font());
    painter.drawText(p.rect(), Qt::AlignCenter, name.section(QLatin1Char('_'), 1, 1));
    return p;
}

QPixmap label_picture(const QPixmap &picture, qreal ratio, PictureKind kind)
{
    if (picture.isNull() || qFuzzyCompare(picture.devicePixelRatio(), ratio)) return picture;
    const QSize device = (picture.deviceIndependentSize() * ratio).toSize();
    const bool whole = qFuzzyCompare(ratio, qreal(qRound(ratio)));
    QPixmap out = picture.scaled(device, Qt::IgnoreAspectRatio,
                                 kind == PictureKind::Pixels || whole ? Qt::FastTransformation : Qt::SmoothTransformation);
    out.setDevicePixelRatio(ratio);
    return out;
}

void show_picture(QLabel *label, const QPixmap &picture, PictureKind kind)
{
    label->setPixmap(label_picture(picture, label->devicePixelRatioF(), kind));
}

QString number_text(long n)
{
    return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n);
}

} // namespace kpx
