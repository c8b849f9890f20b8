// SPDX-License-Identifier: MIT
#include "ui/common/cues.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KPX_LEAK_CHECK() __lsan_do_leak_check()
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define KPX_LEAK_CHECK() __lsan_do_leak_check()
#endif
#endif
#ifndef KPX_LEAK_CHECK
#define KPX_LEAK_CHECK() ((void)0)
#endif

// Each kind of cue has one player, so a new cue cuts off the one of its kind still playing.
// The player loads and plays in the background: asking for a cue returns at once.
namespace kpx {

namespace {

struct Player {
    std::unique_ptr<QSoundEffect> effect;

    void play(const QString &path, const std::function<void()> &alert)
    {
        if (!QFileInfo(path).isFile()) {
            alert();
            return;
        }
        // A fresh player for every cue: replacing the old one cuts off the cue it still
        // plays. (Restarting one player straight after stopping it can lose the new cue to the
        // late notice that the old one stopped.) Loaded recordings are cached, so this is cheap.
        effect.reset();
        effect = std::make_unique<QSoundEffect>();
        // A file that exists but is no recording the player understands sounds the alert
        // too, as a missing one does.
        QSoundEffect *e = effect.get();
        QObject::connect(e, &QSoundEffect::statusChanged, e, [e, alert] {
            if (e->status() == QSoundEffect::Error)
                alert();
        });
        e->setSource(QUrl::fromLocalFile(path));
        e->play();
    }
};

QString cue_file(const QString &dir, int n, const char *ext)
{
    return (dir + QStringLiteral("0000_00") + QString::number(n) + QLatin1String(ext)).trimmed();
}

} // namespace

struct Cues::Impl {
    QString dir;
    std::function<bool()> voice, sound;
    std::function<void()> alert = [] { QApplication::beep(); };
    std::function<void(bool, int)> listener;
    Player voicePlayer, soundPlayer;
};

Cues::Cues() : d(std::make_unique<Impl>()) {}
Cues::~Cues() = default;

void Cues::setDirectory(const QString &dir) { d->dir = dir; }
QString Cues::directory() const { return d->dir; }
void Cues::setVoiceSwitch(std::function<bool()> on) { d->voice = std::move(on); }
void Cues::setSoundSwitch(std::function<bool()> on) { d->sound = std::move(on); }
void Cues::setAlert(std::function<void()> alert) { d->alert = std::move(alert); }
void Cues::setListener(std::function<void(bool, int)> listener) { d->listener = std::move(listener); }

QString Cues::voiceFile(int n) const { return cue_file(d->dir, n, ".x24"); }
QString Cues::soundFile(int n) const { return cue_file(d->dir, n, ".x25"); }

void Cues::play(Cue cue)
{
    const CueFile file = cue_file(cue);
    if (file.voice) play_voice_cue(file.number);
    else play_sound_cue(file.number);
}

void Cues::play_voice_cue(int n)
{
    if (d->voice && !d->voice())
        return;
    if (d->listener)
        d->listener(true, n);
    d->voicePlayer.play(voiceFile(n), [this] { if (d->alert) d->alert(); });
}

void Cues::play_sound_cue(int n)
{
    if (d->sound && !d->sound())
        return;
    if (d->listener)
        d->listener(false, n);
    d->soundPlayer.play(soundFile(n), [this] { if (d->alert) d->alert(); });
}

void leave_process(int code)
{
    std::fflush(nullptr);
    KPX_LEAK_CHECK();
    _exit(code);
}

} // namespace kpx
