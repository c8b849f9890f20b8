// Sound and voice cues: short numbered recordings beside the program, played without waiting.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace kpx {

class Cues {
public:
    Cues();
    ~Cues();

    // The folder of the cue files (ProgramDir).
    void setDirectory(const QString &dir);
    QString directory() const;
    // The two switches, read at every call (the preferences dialog's check boxes). A switch
    // that was never set counts as on.
    void setVoiceSwitch(std::function<bool()> on);
    void setSoundSwitch(std::function<bool()> on);
    // What a cue whose file is missing or unplayable sounds instead; QApplication::beep()
    // unless replaced.
    void setAlert(std::function<void()> alert);
    // Told of every cue that gets past its switch, just before it is played: (true, n) for
    // voice cue n, (false, n) for sound effect n. For watching which cues an action plays.
    void setListener(std::function<void(bool voice, int n)> listener);

    void play_voice_cue(int n);   // "0000_00<n>.x24"
    void play_sound_cue(int n);   // "0000_00<n>.x25"

    // The file a cue plays: the directory followed by "0000_00<n>" and the extension.
    QString voiceFile(int n) const;
    QString soundFile(int n) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kpx
