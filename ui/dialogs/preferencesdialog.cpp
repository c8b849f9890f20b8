// SPDX-License-Identifier: MIT
#include "ui/dialogs/preferencesdialog.h"

#include "core/export/viewer.h"
#include "ui/common/form.h"
#include "ui/common/look.h"

#include "ui/common/cues.h"
#include "ui/common/helpwindow.h"
#include "ui/common/settings.h"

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

// The button at a viewer box's end that chooses the program's own Console Preview for
// that format.
void add_built_in_viewer_button(QWidget *control)
{
    auto *box = static_cast<QLineEdit *>(control);
    QPixmap screen(16, 16);
    screen.fill(Qt::black);
    QPainter p(&screen);
    p.fillRect(2, 3, 4, 5, QColor(0, 0, 128));
    p.fillRect(6, 3, 4, 5, QColor(255, 0, 0));
    p.fillRect(10, 8, 4, 5, QColor(255, 255, 0));
    p.fillRect(2, 8, 4, 5, QColor(192, 192, 192));
    p.end();
    QAction *builtIn = box->addAction(QIcon(screen), QLineEdit::TrailingPosition);
    builtIn->setObjectName(box->objectName() + QStringLiteral("BuiltIn"));
    builtIn->setToolTip(QStringLiteral("Show this kind of file in the Console Preview: %1").arg(QLatin1String(kBuiltInViewer)));
    QObject::connect(builtIn, &QAction::triggered, box, [box] { box->setText(QString::fromLatin1(kBuiltInViewer)); });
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
    setup_form_window(this, "frmOptions", "Preferences", QSize(446, 186), 3000, dialog_font());

    constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignTop, centred = Qt::AlignHCenter | Qt::AlignTop;
    // In creation order: the button that has the focus when the dialog opens comes first; each
    // switch is a picture with its check box over its middle and a caption below; the SigTaG
    // controls are stored and restored only.
    Form form(this);
    form.add({
        {Control::Button, "cmdExit", "&Close", twips(5310, 2160, 1260, 495)},
        {Control::Label, "Label2", ".ANS Viewer:", twips(225, 240, 1050, 195), Face::Inherit, 0, right},
        {Control::TextBox, "txtANSViewer", "", twips(1305, 180, 3720, 315), Face::Inherit, WhiteBox, {}, add_built_in_viewer_button},
        {Control::Label, "Label1", ".PCB Viewer:", twips(225, 720, 1050, 255), Face::Inherit, 0, right},
        {Control::TextBox, "txtPCBViewer", "", twips(1305, 675, 3720, 315), Face::Inherit, WhiteBox, {}, add_built_in_viewer_button},
        {Control::Label, "Label3", ".BAS Viewer:", twips(210, 1200, 1050, 195), Face::Inherit, 0, right},
        {Control::TextBox, "txtBASViewer", "", twips(1305, 1140, 3720, 315), Face::Inherit, WhiteBox, {}, add_built_in_viewer_button},
        {Control::Picture, "picSoundSwitch", "", twips(495, 1740, 480, 480), Face::Inherit, ClickThrough},
        {Control::Check, "chkSound", "Sound on/off", twips(585, 1800, 285, 315), Face::Inherit, Ticked},
        // Each caption on one line, centred under its switch; the voice switch sits far enough
        // to the right for both (wrapped, the captions broke differently at each scale).
        {Control::Label, "Label4", "Sound FX [on/off]", twips(15, 2220, 1425, 450), Face::Inherit, 0, centred},
        {Control::Picture, "picVoiceSwitch", "", twips(1950, 1740, 480, 480), Face::Inherit, ClickThrough},
        {Control::Check, "chkVoice", "Sound on/off", twips(1995, 1800, 345, 345), Face::Inherit, Ticked},
        {Control::Label, "Label5", "Voice [on/off]", twips(1590, 2220, 1200, 450), Face::Inherit, 0, centred},
        {Control::Check, "chkSigTag", "SigTaG:", twips(2295, 2055, 990, 210), Face::Inherit, Ticked | Disabled | Hidden},
        {Control::TextBox, "txtSigTag", "KPX", twips(3285, 2025, 540, 285), Face::Inherit, Disabled | Hidden},
        {Control::VLine, "Line1", "", twips(5175, 120, 0, 2520).adjusted(-1, 0, 2, 0), Face::Inherit, Sunken},
        {Control::Button, "Command1", "&Help", twips(5310, 120, 1260, 495)},
    });
    auto *close = m_close = form.get<QPushButton>("cmdExit");
    auto *help = form.get<QPushButton>("Command1");
    m_ans = form.get<QLineEdit>("txtANSViewer");
    m_pcb = form.get<QLineEdit>("txtPCBViewer");
    m_bas = form.get<QLineEdit>("txtBASViewer");
    m_ans->setText(default_viewer_command("ANSviewer"));
    m_pcb->setText(default_viewer_command("PCBviewer"));
    m_bas->setText(default_viewer_command("BASviewer"));
    for (QLineEdit *box : {m_ans, m_pcb, m_bas})
        box->installEventFilter(this);
    m_soundPicture = form.get<QLabel>("picSoundSwitch");
    m_sound = form.get<QCheckBox>("chkSound");
    m_voicePicture = form.get<QLabel>("picVoiceSwitch");
    m_voice = form.get<QCheckBox>("chkVoice");
    // The tick boxes over the switches are bare: their caption (kept for screen readers) is
    // not drawn, so no sliver of it shows beside the tick at a larger scale.
    for (QCheckBox *box : {m_sound, m_voice}) {
        QPalette bare = box->palette();
        bare.setColor(QPalette::WindowText, Qt::transparent);
        box->setPalette(bare);
    }
    m_sigTagBox = form.get<QCheckBox>("chkSigTag");
    m_sigTag = form.get<QLineEdit>("txtSigTag");
    m_sigTag->setMaxLength(3);

    QWidget *const tabs[] = {close, m_ans, m_pcb, m_bas, m_sound, m_voice, help};
    for (size_t i = 1; i < std::size(tabs); ++i) setTabOrder(tabs[i - 1], tabs[i]);
    close->setFocus();

    setSwitchPictures(switchOn.isNull() ? resource_or_drawn(":/assets/switch_on.png", true) : switchOn,
                      switchOff.isNull() ? resource_or_drawn(":/assets/switch_off.png", false) : switchOff);
    // At creation both pictures show the switch-on icon (both boxes are ticked).
    updateSwitchPictures();

    // A click, or a value set by the program, plays sound effect 2 (heard only when sound
    // effects are on after the change) and sets the switch picture.
    for (QCheckBox *box : {m_sound, m_voice})
        connect(box, &QCheckBox::toggled, this, [this] {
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
        place_window(this, parent->window()->frameGeometry().topLeft() + twips(80, 260, 0, 0).topLeft());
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
    show_picture(m_soundPicture, m_sound->isChecked() ? m_on : m_off, PictureKind::Decoration);
    show_picture(m_voicePicture, m_voice->isChecked() ? m_on : m_off, PictureKind::Decoration);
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
