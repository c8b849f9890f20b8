// SPDX-License-Identifier: MIT
#include "ui/app/splash.h"

#include "core/help/version.h"

#include "ui/common/form.h"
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

    QWidget *frame = Form(this).add({Control::Box, "Frame1", "", {3, -2, 175, 68}});
    Form inFrame(frame);
    inFrame.add({
        {Control::Picture, "imgDisp", "", {45, 15, 78, 46}},
        {Control::Label, "lblVersion", "", {132, 10, 38, 13}, Face::Small, 0, Qt::AlignRight | Qt::AlignVCenter},
        {Control::Label, "Label1", "Loading. . .", {128, 54, 42, 10}, Face::Small},
    });
    // The index becomes part of the asset name: picture 3 loads "splash_3".
    show_picture(inFrame.get<QLabel>("imgDisp"), asset_pixmap(QStringLiteral("splash_%1").arg(picture), {78, 46}), PictureKind::Decoration);
    inFrame.get<QLabel>("lblVersion")->setText(versionText());
}

void Splash::showPainted()
{
    show();
    QTimer patience;
    patience.setSingleShot(true);
    // The timer does more than set the limit: WaitForMoreEvents blocks until something arrives,
    // and the timeout is what wakes the loop when no paint ever comes.
    patience.start(1000);
    // Keys and clicks held back here are not lost; they are delivered once normal event processing
    // resumes.
    while (m_paints == 0 && patience.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

void Splash::paintEvent(QPaintEvent *event)
{
    // Paints sent before the window is exposed are not counted, as counting them would end the
    // wait in showPainted too early. The handle is null until the native window exists.
    if (windowHandle() && windowHandle()->isExposed()) ++m_paints;   // what reaches the screen
    QWidget::paintEvent(event);
}

QString Splash::versionText()
{
    return version_text();
}

int Splash::randomPicture()
{
    // The bound is exclusive, so 5 gives 0 to 4; it must match the number of splash pictures.
    return int(QRandomGenerator::global()->bounded(5));
}

} // namespace kpx
