// The main window's menu bar as data: built in this order, found by name.
#pragma once

namespace kpx {

struct MenuEntry {
    const char *name;      // objectName of the menu or action ("-" entries are separators)
    const char *parent;    // the menu it belongs to; nullptr for the menu bar
    const char *caption;
    const char *shortcut;  // QKeySequence text, or nullptr
    bool submenu = false;
    bool visible = true;
    bool enabled = true;
    const char *altShortcut = nullptr;   // a second key for the same entry
};

// The Export submenu's entries come from the export format table (export/writers.h) and are
// placed where "mnuExport" stands.
inline constexpr MenuEntry kMenu[] = {
    {"mnuFile", nullptr, "&File", nullptr, true},
    {"mnuNew", "mnuFile", "&New", "Ctrl+N"},
    {"mnuOpen", "mnuFile", "&Open/Import...", "Ctrl+O"},
    {"mnuSave", "mnuFile", "&Save", nullptr, false, false, false},
    {"mnuSaveAs", "mnuFile", "&Save...", "Ctrl+S"},
    {"sep3", "mnuFile", "-", nullptr},
    {"mnuCheckColors", "mnuFile", "Check Image Colors", nullptr},
    {"mnuCheckColorsPP", "mnuFile", "Check Image Colors (paired pixel info)", nullptr},
    {"mnuExport", "mnuFile", "&Export", nullptr, true},
    {"mnuPreviewExport", "mnuFile", "Pre&view Export...", nullptr},
    {"sep", "mnuFile", "-", nullptr},
    {"mnuOptions", "mnuFile", "&Preferences...", nullptr},
    {"sep2", "mnuFile", "-", nullptr},
    // The recent files, shown when there are any (captions set at run time).
    {"mnuRecent_0", "mnuFile", "1", nullptr, false, false},
    {"mnuRecent_1", "mnuFile", "2", nullptr, false, false},
    {"mnuRecent_2", "mnuFile", "3", nullptr, false, false},
    {"mnuRecent_3", "mnuFile", "4", nullptr, false, false},
    {"mnuRecent_4", "mnuFile", "5", nullptr, false, false},
    {"sepRecent", "mnuFile", "-", nullptr, false, false},
    {"mnuExit", "mnuFile", "E&xit", nullptr},
    {"mnuEdit", nullptr, "&Edit", nullptr, true},
    {"mnuUndo", "mnuEdit", "&Undo", "Ctrl+Z"},
    {"mnuRedo", "mnuEdit", "&Redo", "Ctrl+Y", false, true, true, "Ctrl+Shift+Z"},
    {"sep5", "mnuEdit", "-", nullptr},
    {"mnuCopy", "mnuEdit", "&Copy", "Ctrl+C"},
    {"mnuPaste", "mnuEdit", "&Paste", "Ctrl+V"},
    {"sep6", "mnuEdit", "-", nullptr},
    {"mnuDither", "mnuEdit", "&Resample (dither, brightness, && contrast)", nullptr},
    {"mnuBackground", "mnuEdit", "Select &Background Color", nullptr, false, false, false},
    {"mnuView", nullptr, "&View", nullptr, true},
    {"mnuShowDowngrades", "mnuView", "Show &Downgraded Cells", nullptr},
    {"mnuHelp", nullptr, "&Help", nullptr, true},
    {"mnuHelpContents", "mnuHelp", "&Contents", nullptr},
    {"mnuSep", "mnuHelp", "-", nullptr},
    {"mnuAbout", "mnuHelp", "&About KPX...", nullptr},
};

} // namespace kpx
