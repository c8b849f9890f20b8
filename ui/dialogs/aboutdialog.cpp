// SPDX-License-Identifier: MIT
#include "ui/dialogs/aboutdialog.h"
#include "ui/common/form.h"
#include "ui/common/look.h"

#include "core/help/version.h"
#include "ui/common/cues.h"
#include "core/color/consolecolor.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace kpx {

namespace {

// A stand-in logo: "KPX" in bright console colours on black, with a colour bar.
QPixmap drawn_logo()
{
    QPixmap p(78, 46);
    p.fill(Qt::black);
    QPainter g(&p);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(22);
    f.setBold(true);
    g.setFont(f);
    g.setPen(QColor(85, 255, 255));
    g.drawText(QRect(0, 2, 78, 30), Qt::AlignCenter, QStringLiteral("KPX"));
    // Sixteen bars of 4 pixels from x = 7 cover 64 pixels, leaving 7 free on either side of the
    // 78.
    for (int i = 0; i < 16; ++i) {
        const QRgb c = console_rgb(i);
        g.fillRect(QRect(7 + i * 4, 36, 4, 6), QColor(c));
    }
    return p;
}

} // namespace

AboutDialog::AboutDialog(Cues &cues, QWidget *parent, const QPixmap &logo)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_cues(cues)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About KPX"));
    setFixedSize(536, 297);
    // The window colour is painted only because autoFillBackground is set, and the version label
    // needs its own white text to show on the black.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    Form form(this);
    // At 15 twips to the pixel the picture's 1170 x 690 is 78 x 46, the size of the logo.
    form.add({
        {Control::Label, "lblVersion", "x.x.x", twips(120, 120, 855, 210), Face::Small, 0, {}, [](QWidget *w) {
             QPalette white = w->palette();
             white.setColor(QPalette::WindowText, Qt::white);
             w->setPalette(white);
         }},
        {Control::Picture, "Image2", "", twips(3285, 360, 1170, 690)},
        {Control::Button, "Command1", "C&ontinue", twips(5820, 2940, 870, 375), Face::Small, DefaultButton},
    });
    m_version = form.get<QLabel>("lblVersion");
    // Tried in order: the caller's logo, the resource, the drawn one. A missing resource gives a
    // null pixmap, so the last step always leaves something to show.
    QPixmap picture = logo;
    if (picture.isNull())
        picture = QPixmap(QStringLiteral(":/assets/logo.png"));
    if (picture.isNull())
        picture = drawn_logo();
    show_picture(form.get<QLabel>("Image2"), picture, PictureKind::Decoration);

    auto *cont = form.get<QPushButton>("Command1");
    cont->setFocus();
    connect(cont, &QPushButton::clicked, this, &AboutDialog::continueClicked);
}

QString AboutDialog::versionText()
{
    return version_text();
}

void AboutDialog::showFromMenu()
{
    m_cues.play(Cue::Click);
    // Until the first showing the label holds the placeholder "x.x.x". Later showings leave the
    // box where the user moved it.
    if (!m_placed) {
        m_placed = true;
        m_version->setText(versionText());
        centre_over(this, parentWidget());
    }
    // Blocks until the box is closed.
    exec();
}

void AboutDialog::continueClicked()
{
    // Played before accept() ends the exec() in showFromMenu().
    m_cues.play(Cue::Confirm);
    accept();
}

} // namespace kpx
