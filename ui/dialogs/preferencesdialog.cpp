#include "ui/dialogs/preferencesdialog.h"

#include "core/export/viewer.h"
#include "ui/common/look.h"

#include "ui/common/cues.h"
#include "ui/common/helpwindow.h"
#include "ui/app/settings.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace kpx {

namespace {

QLabel *make_label(QWidget *parent, const char *name, const QString &text, const QRect &r, Qt::Alignment align)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(r);
    label->setAlignment(align | Qt::AlignTop);
    return label;
}

QLineEdit *make_viewer_box(QWidget *parent, const char *name, const QString &text, const QRect &r)
{
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(r);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    box->setPalette(pal);
    // A button at the box's end chooses the program's own Console Preview for that format.
    QPixmap screen(16, 16);
    screen.fill(Qt::black);
    QPainter p(&screen);
    p.fillRect(2, 3, 4, 5, QColor(0, 0, 128));
    p.fillRect(6, 3, 4, 5, QColor(255, 0, 0));
    p.fillRect(10, 8, 4, 5, QColor(255, 255, 0));
    p.fillRect(2, 8, 4, 5, QColor(192, 192, 192));
    p.end();
    QAction *builtIn = box->addAction(QIcon(screen), QLineEdit::TrailingPosition);
    builtIn->setObjectName(QLatin1String(name) + QStringLiteral("BuiltIn"));
    builtIn->setToolTip(QStringLiteral("Show this kind of file in the Console Preview: %1").arg(QLatin1String(kBuiltInViewer)));
    QObject::connect(builtIn, &QAction::triggered, box, [box] { box->setText(QString::fromLatin1(kBuiltInViewer)); });
    return box;
}

QPixmap resource_or_drawn(const char *resource, bool on)
{
    QPixmap p(QString::fromLatin1(resource));
    return p.isNull() ? drawn_switch_picture(on) : p;
}

// A check box's value as the settings file holds it.
int box_value(const QCheckBox *box) { return box->isChecked() ? 1 : 0; }

// Puts a stored value into a check box: 0 clears it, 1 ticks it; 2 (the greyed state of
// old check boxes) is taken as ticked; anything else is refused.
bool set_box_value(QCheckBox *box, int v)
{
    if (v < 0 || v > 2)
        return false;
    box->setChecked(v != 0);
    return true;
}

} // namespace

QPixmap drawn_switch_picture(bool on)
{
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(64, 64, 64), 1));
    g.setBrush(QColor(160, 160, 160));
    g.drawRoundedRect(QRectF(2.5, 6.5, 27, 19), 3, 3);
    // The lamp above the lever.
    g.setBrush(on ? QColor(255, 0, 0) : QColor(96, 0, 0));
    g.drawEllipse(QRectF(12.5, 1.5, 7, 7));
    // The lever, up when on.
    g.setBrush(QColor(224, 224, 224));
    g.drawRect(on ? QRectF(12.5, 9.5, 7, 8) : QRectF(12.5, 14.5, 7, 8));
    return p;
}

PreferencesDialog::PreferencesDialog(Cues &cues, QWidget *parent, const QPixmap &switchOn,
                                     const QPixmap &switchOff)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_cues(cues)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Preferences"));
    setFixedSize(446, 186);
    setProperty("helpContextId", 3000);
    setFont(dialog_font());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);

    // The button that has the focus when the dialog opens comes first.
    auto *close = m_close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cmdExit"));
    close->setGeometry(twips(5310, 2160, 1260, 495));
    close->setAutoDefault(false);

    make_label(this, "Label2", QStringLiteral(".ANS Viewer:"), twips(225, 240, 1050, 195), Qt::AlignRight);
    m_ans = make_viewer_box(this, "txtANSViewer", default_viewer_command("ANSviewer"), twips(1305, 180, 3720, 315));
    make_label(this, "Label1", QStringLiteral(".PCB Viewer:"), twips(225, 720, 1050, 255), Qt::AlignRight);
    m_pcb = make_viewer_box(this, "txtPCBViewer", default_viewer_command("PCBviewer"), twips(1305, 675, 3720, 315));
    make_label(this, "Label3", QStringLiteral(".BAS Viewer:"), twips(210, 1200, 1050, 195), Qt::AlignRight);
    m_bas = make_viewer_box(this, "txtBASViewer", default_viewer_command("BASviewer"), twips(1305, 1140, 3720, 315));
    for (QLineEdit *box : {m_ans, m_pcb, m_bas})
        box->installEventFilter(this);

    // The switches: a picture with its check box over its middle and a caption below.
    m_soundPicture = new QLabel(this);
    m_soundPicture->setObjectName(QStringLiteral("picSoundSwitch"));
    m_soundPicture->setGeometry(twips(495, 1740, 480, 480));
    m_soundPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sound = new QCheckBox(QStringLiteral("Sound on/off"), this);
    m_sound->setObjectName(QStringLiteral("chkSound"));
    m_sound->setGeometry(twips(585, 1800, 285, 315));
    m_sound->setChecked(true);
    auto *soundLabel = make_label(this, "Label4", QStringLiteral("Sound FX [on/off]"), twips(315, 2220, 825, 450),
                                  Qt::AlignHCenter);
    soundLabel->setWordWrap(true);

    m_voicePicture = new QLabel(this);
    m_voicePicture->setObjectName(QStringLiteral("picVoiceSwitch"));
    m_voicePicture->setGeometry(twips(1350, 1740, 480, 480));
    m_voicePicture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_voice = new QCheckBox(QStringLiteral("Sound on/off"), this);
    m_voice->setObjectName(QStringLiteral("chkVoice"));
    m_voice->setGeometry(twips(1395, 1800, 345, 345));
    m_voice->setChecked(true);
    auto *voiceLabel = make_label(this, "Label5", QStringLiteral("Voice [on/off]"), twips(1020, 2220, 1200, 450),
                                  Qt::AlignHCenter);
    // One line, widened about the same centre: wrapped, it broke after the "/".
    voiceLabel->setWordWrap(false);

    // Stored and restored only.
    m_sigTagBox = new QCheckBox(QStringLiteral("SigTaG:"), this);
    m_sigTagBox->setObjectName(QStringLiteral("chkSigTag"));
    m_sigTagBox->setGeometry(twips(2295, 2055, 990, 210));
    m_sigTagBox->setChecked(true);
    m_sigTagBox->setEnabled(false);
    m_sigTagBox->hide();
    m_sigTag = new QLineEdit(QStringLiteral("KPX"), this);
    m_sigTag->setObjectName(QStringLiteral("txtSigTag"));
    m_sigTag->setMaxLength(3);
    m_sigTag->setGeometry(twips(3285, 2025, 540, 285));
    m_sigTag->setEnabled(false);
    m_sigTag->hide();

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(twips(5175, 120, 0, 2520).adjusted(-1, 0, 2, 0));

    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("Command1"));
    help->setGeometry(twips(5310, 120, 1260, 495));
    help->setAutoDefault(false);

    setTabOrder(close, m_ans);
    setTabOrder(m_ans, m_pcb);
    setTabOrder(m_pcb, m_bas);
    setTabOrder(m_bas, m_sound);
    setTabOrder(m_sound, m_voice);
    setTabOrder(m_voice, help);
    close->setFocus();

    setSwitchPictures(switchOn.isNull() ? resource_or_drawn(":/assets/switch_on.png", true) : switchOn,
                      switchOff.isNull() ? resource_or_drawn(":/assets/switch_off.png", false) : switchOff);
    // At creation both pictures show the switch-on icon (both boxes are ticked).
    updateSwitchPictures();

    // A click, or a value set by the program, plays sound effect 2 (heard only when sound
    // effects are on after the change) and sets the switch picture.
    connect(m_sound, &QCheckBox::toggled, this, [this] {
        m_cues.play(Cue::Switch);
        updateSwitchPictures();
    });
    connect(m_voice, &QCheckBox::toggled, this, [this] {
        m_cues.play(Cue::Switch);
        updateSwitchPictures();
    });
    connect(close, &QPushButton::clicked, this, &PreferencesDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { send_help_key(); });

    QPointer<QCheckBox> sound = m_sound, voice = m_voice;
    m_cues.setSoundSwitch([sound] { return sound && sound->isChecked(); });
    m_cues.setVoiceSwitch([voice] { return voice && voice->isChecked(); });

    // Placed 80 twips right of and 260 twips below the main window's top-left corner.
    if (parent)
        move(parent->window()->frameGeometry().topLeft() + QPoint(qRound(80 / 15.0), qRound(260 / 15.0)));
}

void PreferencesDialog::showFromMenu()
{
    m_cues.play(Cue::Preferences);
    m_close->setFocus();
    exec();
}

QString PreferencesDialog::ansViewer() const { return m_ans->text(); }
QString PreferencesDialog::pcbViewer() const { return m_pcb->text(); }
QString PreferencesDialog::basViewer() const { return m_bas->text(); }
bool PreferencesDialog::soundOn() const { return m_sound->isChecked(); }
bool PreferencesDialog::voiceOn() const { return m_voice->isChecked(); }

void PreferencesDialog::setSwitchPictures(const QPixmap &on, const QPixmap &off)
{
    m_on = on;
    m_off = off;
    updateSwitchPictures();
}

void PreferencesDialog::updateSwitchPictures()
{
    m_soundPicture->setPixmap(m_sound->isChecked() ? m_on : m_off);
    m_voicePicture->setPixmap(m_voice->isChecked() ? m_on : m_off);
}

void PreferencesDialog::reject()
{
    m_cues.play(Cue::Confirm);
    QDialog::reject();
}

bool PreferencesDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A viewer box that receives the focus has its whole text selected (after the mouse
    // press that may have brought the focus has placed the cursor).
    if (event->type() == QEvent::FocusIn) {
        if (auto *box = qobject_cast<QLineEdit *>(watched)) {
            QPointer<QLineEdit> guard = box;
            QTimer::singleShot(0, box, [guard] {
                if (guard)
                    guard->selectAll();
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PreferencesDialog::bindSettings(SettingsBinding &b)
{
    b.pcbViewer = {[this] { return m_pcb->text(); }, [this](const QString &v) { m_pcb->setText(v); }};
    b.ansViewer = {[this] { return m_ans->text(); }, [this](const QString &v) { m_ans->setText(v); }};
    b.basViewer = {[this] { return m_bas->text(); }, [this](const QString &v) { m_bas->setText(v); }};
    b.sigTag = {[this] { return m_sigTag->text(); }, [this](const QString &v) { m_sigTag->setText(v); }};
    b.soundToggle = {[this] { return box_value(m_sound); }, [this](int v) { return set_box_value(m_sound, v); }};
    b.voiceToggle = {[this] { return box_value(m_voice); }, [this](int v) { return set_box_value(m_voice, v); }};
    b.sigTagToggle = {[this] { return box_value(m_sigTagBox); },
                      [this](int v) { return set_box_value(m_sigTagBox, v); }};
    b.afterSoundToggle = [this] { updateSwitchPictures(); };
    b.afterVoiceToggle = [this] { updateSwitchPictures(); };
}

} // namespace kpx
