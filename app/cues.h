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
    // The two switches, read at every call (the preferences dialog's check boxes).
    void setVoiceSwitch(std::function<bool()> on);
    void setSoundSwitch(std::function<bool()> on);

    void play_voice_cue(int n);   // "0000_00<n>.x24"
    void play_sound_cue(int n);   // "0000_00<n>.x25"

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kpx
