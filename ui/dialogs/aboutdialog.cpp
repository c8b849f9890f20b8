#include "ui/dialogs/aboutdialog.h"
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
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    QFont small(QStringLiteral("Small Fonts"));
    small.setPointSize(6);

    m_version = new QLabel(QStringLiteral("x.x.x"), this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setGeometry(twips(120, 120, 855, 210));
    m_version->setFont(small);
    QPalette white = m_version->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_version->setPalette(white);

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image2"));
    image->setGeometry(twips(3285, 360, 1170, 690));
    QPixmap picture = logo;
    if (picture.isNull())
        picture = QPixmap(QStringLiteral(":/assets/logo.png"));
    if (picture.isNull())
        picture = drawn_logo();
    image->setPixmap(picture);

    auto *cont = new QPushButton(QStringLiteral("C&ontinue"), this);
    cont->setObjectName(QStringLiteral("Command1"));
    cont->setGeometry(twips(5820, 2940, 870, 375));
    cont->setFont(small);
    cont->setDefault(true);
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
    if (!m_placed) {
        m_placed = true;
        m_version->setText(versionText());
        if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr) {
            const QRect outer = main->frameGeometry();
            const QSize box = frameGeometry().size();
            move(outer.left() + (outer.width() - box.width()) / 2, outer.top() + (outer.height() - box.height()) / 2);
        }
    }
    exec();
}

void AboutDialog::continueClicked()
{
    m_cues.play(Cue::Confirm);
    accept();
}

} // namespace kpx
