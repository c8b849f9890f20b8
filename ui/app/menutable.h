// SPDX-License-Identifier: MIT
// The main window's menu bar as data: built in this order. Each entry names the command it runs;
// what a command does, and the cue it starts with, is its row of the command table
// (commands.h).
#pragma once


namespace kpx {

enum class Command {
    None,        // submenus, separators and entries without an action
    New, Open, Save, SaveAs, CheckColors, CheckColorsPaired, Export, PreviewExport, ExportProperties, Preferences, Exit,
    Undo, Redo, Copy, Paste, Cut, Delete, FlipHorizontal, FlipVertical, SwapColors, Resample, ShowDowngrades,
    ZoomIn, ZoomOut, ZoomFit, Grid,
    DisplayPalette,   // a palette of View > Display Palette, by its place in the palette table
    HelpContents, About,
    OpenRecent,     // a recent file of the File menu, by its place in the list
    OpenDropped,    // a picture file dropped on the main window
    PasteDropped,   // picture data dropped on the main window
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
    int index = 0;            // what the command is given: a recent file's place in the list
    bool checkable = false;   // a switch: the command runs whenever it is switched
};

// The Export submenu's entries come from the export format table (export/writers.h) and are
// placed where "mnuExport" stands; each runs Command::Export with its format as the index. So
// do the Display Palette submenu's from the palette table (color/displaypalette.h): one
// switch per palette, "mnuDisplayPalette_N", running Command::DisplayPalette with N.
inline constexpr MenuEntry kMenu[] = {
    {.name = "mnuFile", .parent = nullptr, .caption = "&File", .submenu = true},
    {.name = "mnuNew", .parent = "mnuFile", .caption = "&New", .shortcut = "Ctrl+N", .command = Command::New},
    {.name = "mnuOpen", .parent = "mnuFile", .caption = "&Open/Import...", .shortcut = "Ctrl+O", .command = Command::Open},
    {.name = "mnuSave", .parent = "mnuFile", .caption = "&Save", .visible = false, .enabled = false, .command = Command::Save},
    {.name = "mnuSaveAs", .parent = "mnuFile", .caption = "&Save...", .shortcut = "Ctrl+S", .command = Command::SaveAs},
    {.name = "sep3", .parent = "mnuFile", .caption = "-"},
    {.name = "mnuCheckColors", .parent = "mnuFile", .caption = "Check Image Colors", .command = Command::CheckColors},
    {.name = "mnuCheckColorsPP", .parent = "mnuFile", .caption = "Check Image Colors (paired pixel info)", .command = Command::CheckColorsPaired},
    {.name = "mnuExport", .parent = "mnuFile", .caption = "&Export", .submenu = true},
    {.name = "mnuPreviewExport", .parent = "mnuFile", .caption = "Pre&view Export...", .command = Command::PreviewExport},
    {.name = "mnuExportProperties", .parent = "mnuFile", .caption = "Export P&roperties...", .command = Command::ExportProperties},
    {.name = "sep", .parent = "mnuFile", .caption = "-"},
    {.name = "mnuOptions", .parent = "mnuFile", .caption = "&Preferences...", .command = Command::Preferences},
    {.name = "sep2", .parent = "mnuFile", .caption = "-"},
    // The recent files, shown when there are any (captions set at run time).
    {.name = "mnuRecent_0", .parent = "mnuFile", .caption = "1", .visible = false, .command = Command::OpenRecent, .index = 0},
    {.name = "mnuRecent_1", .parent = "mnuFile", .caption = "2", .visible = false, .command = Command::OpenRecent, .index = 1},
    {.name = "mnuRecent_2", .parent = "mnuFile", .caption = "3", .visible = false, .command = Command::OpenRecent, .index = 2},
    {.name = "mnuRecent_3", .parent = "mnuFile", .caption = "4", .visible = false, .command = Command::OpenRecent, .index = 3},
    {.name = "mnuRecent_4", .parent = "mnuFile", .caption = "5", .visible = false, .command = Command::OpenRecent, .index = 4},
    {.name = "sepRecent", .parent = "mnuFile", .caption = "-", .visible = false},
    {.name = "mnuExit", .parent = "mnuFile", .caption = "E&xit", .command = Command::Exit},
    {.name = "mnuEdit", .parent = nullptr, .caption = "&Edit", .submenu = true},
    {.name = "mnuUndo", .parent = "mnuEdit", .caption = "&Undo", .shortcut = "Ctrl+Z", .command = Command::Undo},
    {.name = "mnuRedo", .parent = "mnuEdit", .caption = "Re&do", .shortcut = "Ctrl+Y", .altShortcut = "Ctrl+Shift+Z", .command = Command::Redo},
    {.name = "sep5", .parent = "mnuEdit", .caption = "-"},
    {.name = "mnuCut", .parent = "mnuEdit", .caption = "Cu&t", .shortcut = "Ctrl+X", .command = Command::Cut},
    {.name = "mnuCopy", .parent = "mnuEdit", .caption = "&Copy", .shortcut = "Ctrl+C", .command = Command::Copy},
    {.name = "mnuPaste", .parent = "mnuEdit", .caption = "&Paste", .shortcut = "Ctrl+V", .command = Command::Paste},
    {.name = "mnuDelete", .parent = "mnuEdit", .caption = "De&lete", .shortcut = "Del", .command = Command::Delete},
    {.name = "sepSelection", .parent = "mnuEdit", .caption = "-"},
    {.name = "mnuFlipHorizontal", .parent = "mnuEdit", .caption = "Flip &Horizontal", .command = Command::FlipHorizontal},
    {.name = "mnuFlipVertical", .parent = "mnuEdit", .caption = "Flip &Vertical", .command = Command::FlipVertical},
    {.name = "mnuSwapColors", .parent = "mnuEdit", .caption = "S&wap Colors", .shortcut = "X", .command = Command::SwapColors},
    {.name = "sep6", .parent = "mnuEdit", .caption = "-"},
    {.name = "mnuDither", .parent = "mnuEdit", .caption = "&Resample (dither, brightness, && contrast)", .command = Command::Resample},
    {.name = "mnuBackground", .parent = "mnuEdit", .caption = "Select &Background Color", .visible = false, .enabled = false},
    {.name = "mnuView", .parent = nullptr, .caption = "&View", .submenu = true},
    {.name = "mnuShowDowngrades", .parent = "mnuView", .caption = "Show &Downgraded Cells", .command = Command::ShowDowngrades, .checkable = true},
    {.name = "mnuGrid", .parent = "mnuView", .caption = "&Grid", .command = Command::Grid, .checkable = true},
    {.name = "mnuDisplayPalette", .parent = "mnuView", .caption = "Display &Palette", .submenu = true},
    {.name = "sepZoom", .parent = "mnuView", .caption = "-"},
    {.name = "mnuZoomIn", .parent = "mnuView", .caption = "Zoom &In", .shortcut = "Ctrl++", .altShortcut = "Ctrl+=", .command = Command::ZoomIn},
    {.name = "mnuZoomOut", .parent = "mnuView", .caption = "Zoom &Out", .shortcut = "Ctrl+-", .command = Command::ZoomOut},
    {.name = "mnuZoomFit", .parent = "mnuView", .caption = "&Fit", .shortcut = "Ctrl+0", .command = Command::ZoomFit},
    {.name = "mnuHelp", .parent = nullptr, .caption = "&Help", .submenu = true},
    {.name = "mnuHelpContents", .parent = "mnuHelp", .caption = "&Contents", .command = Command::HelpContents},
    {.name = "mnuSep", .parent = "mnuHelp", .caption = "-"},
    {.name = "mnuAbout", .parent = "mnuHelp", .caption = "&About KPX...", .command = Command::About},
};

} // namespace kpx
