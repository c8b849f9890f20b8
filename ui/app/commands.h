// SPDX-License-Identifier: MIT
// What each command does: one row per command (menu entries and their keys, the exports, the
// recent files, what is dropped on the main window), the only place a command gets its handler.
// The main window runs a command by its row: the row's cue first, then its handler.
//
// The editor's commands need only the main window, so a main window on its own (as the tests
// make one) runs them; the file commands and the dialogs are the application's, and their rows
// do nothing until the application has joined the window (MainWindow::join).
#pragma once

#include "ui/app/menutable.h"
#include "ui/common/cues.h"

#include <QImage>
#include <QString>

#include <optional>
#include <span>

namespace kpx {

class Application;
class MainWindow;

// What a command is given: an export's format or a recent file's place (index), a dropped file
// (path) or dropped picture data (picture).
struct CommandArg {
    int index = 0;
    QString path{};
    QImage picture{};
};

struct CommandContext {
    MainWindow &main;
    Application *app;   // nullptr for a main window on its own
    const CommandArg &arg;
};

struct CommandRow {
    Command command;
    std::optional<Cue> cue;   // played before the command runs
    bool needsApplication;    // runs only once the application has joined the main window
    void (*run)(const CommandContext &context);   // nullptr: the command does nothing
    bool needsSelection = false;   // its menu entry is on only while cells are selected
};

// The rows in the order of Command, one for each command (checked when it is compiled).
std::span<const CommandRow> command_table();
const CommandRow &command_row(Command command);

} // namespace kpx
