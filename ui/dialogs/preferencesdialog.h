// SPDX-License-Identifier: MIT
// The Preferences dialog (frmOptions): the three viewer programs and the sound and voice
// switches. It has no OK or Cancel: the rest of the program reads its controls directly, so
// every change takes effect at once.
#pragma once

#include <QDialog>
#include <QPixmap>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kpx {

class Cues;
struct SettingsBinding;

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    // `switchOn` / `switchOff` are the main window's 32 x 32 switch icons (imgSwitch5u,
    // imgSwitch5d); when null, the pictures come from the resources ":/assets/switch_on.png"
    // and ":/assets/switch_off.png", or are drawn. Becomes the source of the cue switches.
    explicit PreferencesDialog(Cues &cues, QWidget *parent = nullptr,
                               const QPixmap &switchOn = {}, const QPixmap &switchOff = {});

    // File > Preferences...: voice cue 3, then the dialog, modal.
    void showFromMenu();

    // The values other parts read.
    QString ansViewer() const;
    QString pcbViewer() const;
    QString basViewer() const;
    bool soundOn() const;
    bool voiceOn() const;

    // Fills the store's entries for the keys this dialog holds (viewers, switches, SigTaG)
    // and the follow-ups that set the switch pictures.
    void bindSettings(SettingsBinding &binding);

    // The two switch pictures in use (the picture shown follows its box).
    QPixmap switchOnPicture() const { return m_on; }
    QPixmap switchOffPicture() const { return m_off; }
    void setSwitchPictures(const QPixmap &on, const QPixmap &off);

    // Shows the switch-on or switch-off picture for each box.
    void updateSwitchPictures();

public slots:
    // "&Close", Esc and the window's close command: voice cue 4, then hide.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Cues &m_cues;
    QPixmap m_on, m_off;
    QLineEdit *m_ans = nullptr, *m_pcb = nullptr, *m_bas = nullptr, *m_sigTag = nullptr;
    QCheckBox *m_sound = nullptr, *m_voice = nullptr, *m_sigTagBox = nullptr;
    QPushButton *m_close = nullptr;   // cmdExit
    QLabel *m_soundPicture = nullptr, *m_voicePicture = nullptr;
};

// The drawn stand-ins for the switch icons (lamp lit red when on, dark when off).
QPixmap drawn_switch_picture(bool on);

} // namespace kpx
