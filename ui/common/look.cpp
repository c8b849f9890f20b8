// SPDX-License-Identifier: MIT
#include "ui/common/look.h"

#include "assets/artwork.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>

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

namespace {

// A standard icon of `style`, fetched at its first use (asked for without style options).
class LaterIcon : public QIconEngine {
public:
    LaterIcon(const QStyle *style, QStyle::StandardPixmap which, const QWidget *widget)
        : m_style(style), m_which(which), m_widget(widget)
    {
    }
    LaterIcon(const LaterIcon &other) = default;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override { return icon().pixmap(size, mode, state); }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override { return icon().actualSize(size, mode, state); }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override { return icon().availableSizes(mode, state); }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return m_made && m_icon.isNull(); }
    QString key() const override { return QStringLiteral("KpxLaterIcon"); }
    QIconEngine *clone() const override { return new LaterIcon(*this); }

private:
    const QIcon &icon()
    {
        if (!m_made) {
            m_made = true;
            const QStyle *style = m_style ? m_style.data() : QApplication::style();
            m_icon = style->standardIcon(m_which, nullptr, m_widget);
        }
        return m_icon;
    }

    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QPointer<const QWidget> m_widget;
    QIcon m_icon;
    bool m_made = false;
};

class KpxStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        // The menu bar's overflow arrows, made with every menu bar and shown only when its menus
        // do not fit. Every other icon is the base style's as it is.
        const bool overflow = which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton;
        if (option || !overflow) return QProxyStyle::standardIcon(which, option, widget);
        return QIcon(new LaterIcon(baseStyle(), which, widget));
    }
};

} // namespace

void install_style()
{
    QApplication::setStyle(new KpxStyle(QApplication::style()->name()));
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
