#include "app/cues.h"

// Placeholder until the sound output arrives: the cues are accepted and ignored.
namespace kpx {

struct Cues::Impl {
    QString dir;
    std::function<bool()> voice, sound;
};

Cues::Cues() : d(std::make_unique<Impl>()) {}
Cues::~Cues() = default;
void Cues::setDirectory(const QString &dir) { d->dir = dir; }
void Cues::setVoiceSwitch(std::function<bool()> on) { d->voice = std::move(on); }
void Cues::setSoundSwitch(std::function<bool()> on) { d->sound = std::move(on); }
void Cues::play_voice_cue(int) {}
void Cues::play_sound_cue(int) {}

} // namespace kpx
