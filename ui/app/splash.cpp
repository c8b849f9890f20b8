#include "ui/app/splash.h"

#include "core/help/version.h"

#include "ui/common/look.h"

#include <QFrame>
#include <QLabel>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <QWindow>

namespace kpx {

Splash::Splash(int picture, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_picture(picture)
{
    setObjectName(QStringLiteral("frmStart"));
    setFixedSize(181, 70);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(3, -2, 175, 68);
    frame->setFrameShape(QFrame::Box);

    auto *image = new QLabel(frame);
    image->setObjectName(QStringLiteral("imgDisp"));
    image->setGeometry(45, 15, 78, 46);
    image->setPixmap(asset_pixmap(QStringLiteral("splash_%1").arg(picture), {78, 46}));

    const QFont small = small_font();
    auto *version = new QLabel(versionText(), frame);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setGeometry(132, 10, 38, 13);
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    version->setFont(small);
    auto *loading = new QLabel(QStringLiteral("Loading. . ."), frame);
    loading->setObjectName(QStringLiteral("Label1"));
    loading->setGeometry(128, 54, 42, 10);
    loading->setFont(small);
}

void Splash::showPainted()
{
    show();
    QTimer patience;
    patience.setSingleShot(true);
    patience.start(1000);
    while (m_paints == 0 && patience.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

void Splash::paintEvent(QPaintEvent *event)
{
    if (windowHandle() && windowHandle()->isExposed()) ++m_paints;   // what reaches the screen
    QWidget::paintEvent(event);
}

QString Splash::versionText()
{
    return version_text();
}

int Splash::randomPicture()
{
    return int(QRandomGenerator::global()->bounded(5));
}

} // namespace kpx
