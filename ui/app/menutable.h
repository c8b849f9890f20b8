// SPDX-License-Identifier: MIT
// The main window's menu bar as data: built in this order. Each entry names the command it runs
// and the cue that command starts with; the handlers are attached by command
// (MainWindow::setCommand), so a menu entry, its key and its cue are one row.
#pragma once

#include "ui/common/cues.h"

#include <optional>

namespace kpx {

enum class Command {
    None,        // submenus, separators and entries without an action
    New, Open, Save, SaveAs, CheckColors, CheckColorsPaired, Export, PreviewExport, Preferences, Exit,
    Undo, Redo, Copy, Paste, Resample, ShowDowngrades, HelpContents, About,
    Count
};

struct MenuEntry {
    const char *name;      // objectName of the menu or action ("-" entries are separators)
    const char *parent;    // the menu it belongs to; nullptr for the menu bar
    const char *caption;
    const char *shortcut = nullptr;      // QKeySequence text
    bool submenu = false;
    bool visible = true;
    bool enabled = true;
    const char *altShortcut = nullptr;   // a second key for the same entry
    Command command = Command::None;
    std::optional<Cue> cue = std::nullopt;   // played before the command runs
};

// The Export submenu's entries come from the export format table (export/writers.h) and are
// placed where "mnuExport" stands; each runs Command::Export for its format, with Cue::Export.
inline constexpr MenuEntry kMenu[] = {
    {.name = "mnuFile", .parent = nullptr, .caption = "&File", .submenu = true},
    {.name = "mnuNew", .parent = "mnuFile", .caption = "&New", .shortcut = "Ctrl+N", .command = Command::New, .cue = Cue::NewImage},
    {.name = "mnuOpen", .parent = "mnuFile", .caption = "&Open/Import...", .shortcut = "Ctrl+O", .command = Command::Open, .cue = Cue::OpenImport},
    {.name = "mnuSave", .parent = "mnuFile", .caption = "&Save", .visible = false, .enabled = false, .command = Command::Save},
    {.name = "mnuSaveAs", .parent = "mnuFile", .caption = "&Save...", .shortcut = "Ctrl+S", .command = Command::SaveAs, .cue = Cue::SaveAs},
    {.name = "sep3", .parent = "mnuFile", .caption = "-"},
    {.name = "mnuCheckColors", .parent = "mnuFile", .caption = "Check Image Colors", .command = Command::CheckColors},
    {.name = "mnuCheckColorsPP", .parent = "mnuFile", .caption = "Check Image Colors (paired pixel info)", .command = Command::CheckColorsPaired},
    {.name = "mnuExport", .parent = "mnuFile", .caption = "&Export", .submenu = true},
    {.name = "mnuPreviewExport", .parent = "mnuFile", .caption = "Pre&view Export...", .command = Command::PreviewExport},
    {.name = "sep", .parent = "mnuFile", .caption = "-"},
    // The preferences and about box play their own cues (they are shown from elsewhere too).
    {.name = "mnuOptions", .parent = "mnuFile", .caption = "&Preferences...", .command = Command::Preferences},
    {.name = "sep2", .parent = "mnuFile", .caption = "-"},
    // The recent files, shown when there are any (captions set at run time).
    {.name = "mnuRecent_0", .parent = "mnuFile", .caption = "1", .visible = false},
    {.name = "mnuRecent_1", .parent = "mnuFile", .caption = "2", .visible = false},
    {.name = "mnuRecent_2", .parent = "mnuFile", .caption = "3", .visible = false},
    {.name = "mnuRecent_3", .parent = "mnuFile", .caption = "4", .visible = false},
    {.name = "mnuRecent_4", .parent = "mnuFile", .caption = "5", .visible = false},
    {.name = "sepRecent", .parent = "mnuFile", .caption = "-", .visible = false},
    {.name = "mnuExit", .parent = "mnuFile", .caption = "E&xit", .command = Command::Exit, .cue = Cue::Exit},
    {.name = "mnuEdit", .parent = nullptr, .caption = "&Edit", .submenu = true},
    {.name = "mnuUndo", .parent = "mnuEdit", .caption = "&Undo", .shortcut = "Ctrl+Z", .command = Command::Undo, .cue = Cue::Click},
    {.name = "mnuRedo", .parent = "mnuEdit", .caption = "Re&do", .shortcut = "Ctrl+Y", .altShortcut = "Ctrl+Shift+Z", .command = Command::Redo, .cue = Cue::Click},
    {.name = "sep5", .parent = "mnuEdit", .caption = "-"},
    {.name = "mnuCopy", .parent = "mnuEdit", .caption = "&Copy", .shortcut = "Ctrl+C", .command = Command::Copy, .cue = Cue::Click},
    {.name = "mnuPaste", .parent = "mnuEdit", .caption = "&Paste", .shortcut = "Ctrl+V", .command = Command::Paste, .cue = Cue::Click},
    {.name = "sep6", .parent = "mnuEdit", .caption = "-"},
    {.name = "mnuDither", .parent = "mnuEdit", .caption = "&Resample (dither, brightness, && contrast)", .command = Command::Resample},
    {.name = "mnuBackground", .parent = "mnuEdit", .caption = "Select &Background Color", .visible = false, .enabled = false},
    {.name = "mnuView", .parent = nullptr, .caption = "&View", .submenu = true},
    {.name = "mnuShowDowngrades", .parent = "mnuView", .caption = "Show &Downgraded Cells", .command = Command::ShowDowngrades},
    {.name = "mnuHelp", .parent = nullptr, .caption = "&Help", .submenu = true},
    {.name = "mnuHelpContents", .parent = "mnuHelp", .caption = "&Contents", .command = Command::HelpContents},
    {.name = "mnuSep", .parent = "mnuHelp", .caption = "-"},
    {.name = "mnuAbout", .parent = "mnuHelp", .caption = "&About KPX...", .command = Command::About},
};

} // namespace kpx
