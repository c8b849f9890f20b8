// SPDX-License-Identifier: MIT
// Sound and voice cues: short numbered recordings beside the program, played without waiting.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace kpx {

// Every cue the program plays, named by what it marks. Voice cues are the files
// "0000_00<n>.x24", sound effects "0000_00<n>.x25"; cue_file() gives the kind and n.
enum class Cue {
    OpenImport,        // voice 1: File > Open/Import, before the dialog
    BackgroundButton,  // voice 2: the open dialog's background colour button
    Preferences,       // voice 3: File > Preferences
    Confirm,           // voice 4: a dialog confirmed or closed with its main button
    LoadPicture,       // voice 5: the open dialog's OK
    Export,            // voice 6: an export starts
    NewImage,          // voice 7: File > New
    SaveAs,            // voice 8: File > Save...
    Click,             // sound 1: About, Copy, Undo, Redo, Paste, a palette swatch
    Switch,            // sound 2: a tool button, a switch in the preferences
    Exit,              // sound 3: File > Exit
};

struct CueFile {
    bool voice;
    int number;
};

constexpr CueFile cue_file(Cue cue)
{
    constexpr CueFile table[] = {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {true, 5}, {true, 6},
                                 {true, 7}, {true, 8}, {false, 1}, {false, 2}, {false, 3}};
    return table[int(cue)];
}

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

    void play(Cue cue);
    void play_voice_cue(int n);   // "0000_00<n>.x24"
    void play_sound_cue(int n);   // "0000_00<n>.x25"

    // The file a cue plays: the directory followed by "0000_00<n>" and the extension.
    QString voiceFile(int n) const;
    QString soundFile(int n) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Ends a process that may have played cues, once it has torn down its own objects (windows,
// settings written, the application object gone): flushes the standard streams and leaves
// without the libraries' exit-time teardown. Qt Multimedia up to 6.7 ends its sound-server
// connection from that teardown without holding the connection's lock while the connection's
// own thread still runs, and the race now and then aborts the process inside libpulse after
// everything else went well. Sanitizer builds run their leak check first.
[[noreturn]] void leave_process(int code);

} // namespace kpx
