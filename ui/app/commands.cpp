// SPDX-License-Identifier: MIT
#include "ui/app/commands.h"

#include "core/export/writers.h"
#include "ui/app/application.h"
#include "ui/app/mainwindow.h"
#include "ui/common/helpwindow.h"
#include "ui/common/shownpalette.h"
#include "ui/dialogs/aboutdialog.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/editor/canvasview.h"
#include "ui/editor/editcommands.h"
#include "ui/editor/palette.h"
#include "ui/export/colorchecks.h"
#include "ui/export/filecommands.h"

namespace kpx {

namespace {

using Context = const CommandContext &;

// Commands that would drop the picture ask first about unsaved changes.
bool may_drop(Context c) { return c.main.mayDropChanges(); }
// This dereferences c.app without a check, so just the rows marked kApplication may call it;
// MainWindow::runCommand skips those rows while its application pointer is null.
FileCommands &files(Context c) { return c.app->fileCommands(); }

// Names for the needsApplication field. A handler that touches c.app has to be kApplication; one
// that reaches what it needs through c.main can be kEditor and then also runs in a window on its
// own.
constexpr bool kEditor = false, kApplication = true;
constexpr bool kSelection = true;

// The handlers capture nothing, because a row stores a plain function pointer; what they need
// comes in through the context. A row's position is its lookup key, so a new command goes to the
// same place in the enum and in this table.
constexpr CommandRow kCommands[] = {
    {Command::New, Cue::NewImage, kEditor, [](Context c) {
         // The question comes before anything is touched. When it returns false, after Cancel or a
         // save that did not go through, the picture stays as it is.
         if (may_drop(c)) c.main.editCommands().new_image();
     }},
    {Command::Open, Cue::OpenImport, kApplication, [](Context c) {
         if (may_drop(c)) files(c).openImport();
     }},
    // Never shown: the entry only keeps the state File > Save would have.
    {Command::Save, std::nullopt, kApplication, nullptr},
    {Command::SaveAs, Cue::SaveAs, kApplication, [](Context c) { files(c).saveAs(); }},
    {Command::CheckColors, std::nullopt, kEditor, [](Context c) {
         // A named object lives until the handler returns and so spans the whole check; an unnamed
         // temporary would be gone before check_colors began.
         const BusyPointer busy;
         c.main.colorChecks().check_colors();
     }},
    {Command::CheckColorsPaired, std::nullopt, kEditor, [](Context c) { c.main.colorChecks().checkColorsPaired(); }},
    {Command::Export, Cue::Export, kApplication, [](Context c) { files(c).exportTo(ExportFormat(c.arg.index)); }},
    {Command::PreviewExport, std::nullopt, kApplication, [](Context c) { files(c).previewExport(); }},
    {Command::ExportProperties, std::nullopt, kApplication, [](Context c) { files(c).exportProperties(); }},
    // The preferences and the about box play their own cues (they are shown from elsewhere too).
    {Command::Preferences, std::nullopt, kApplication, [](Context c) { c.app->preferencesDialog().showFromMenu(); }},
    {Command::Exit, Cue::Exit, kEditor, [](Context c) {
         if (may_drop(c) && c.main.quitProgram) c.main.quitProgram();
     }},
    {Command::Undo, Cue::Click, kEditor, [](Context c) { c.main.editCommands().undo(); }},
    {Command::Redo, Cue::Click, kEditor, [](Context c) { c.main.editCommands().redo(); }},
    {Command::Copy, Cue::Click, kEditor, [](Context c) { c.main.editCommands().copy(); }},
    {Command::Paste, Cue::Click, kEditor, [](Context c) { c.main.editCommands().paste(); }},
    {Command::Cut, Cue::Click, kEditor, [](Context c) { c.main.editCommands().cut(); }, kSelection},
    {Command::Delete, Cue::Click, kEditor, [](Context c) { c.main.editCommands().deleteSelection(); }, kSelection},
    {Command::FlipHorizontal, Cue::Click, kEditor, [](Context c) { c.main.editCommands().flipHorizontal(); }, kSelection},
    {Command::FlipVertical, Cue::Click, kEditor, [](Context c) { c.main.editCommands().flipVertical(); }, kSelection},
    {Command::SwapColors, Cue::Click, kEditor, [](Context c) { c.main.palette().swapColors(); }},
    {Command::Resample, std::nullopt, kApplication, [](Context c) { c.app->resample(); }},
    // The downgrade marks follow the canvas while they are on.
    {Command::ShowDowngrades, std::nullopt, kEditor, [](Context c) { c.main.update_view(); }},
    {Command::ZoomIn, std::nullopt, kEditor, [](Context c) { c.main.view().zoomIn(); }},
    {Command::ZoomOut, std::nullopt, kEditor, [](Context c) { c.main.view().zoomOut(); }},
    {Command::ZoomFit, std::nullopt, kEditor, [](Context c) { c.main.view().fit(); }},
    {Command::Grid, std::nullopt, kEditor, [](Context c) {
         // The handler copies the state the entry already has instead of flipping the view's own,
         // so a click and the setChecked in MainWindow::bindSettings end alike.
         c.main.view().setGrid(c.main.commandAction(Command::Grid)->isChecked());
     }},
    // The views follow the shown palette by themselves.
    {Command::DisplayPalette, std::nullopt, kEditor, [](Context c) {
         // The palette travels as a plain number and is turned back into an id here; when
         // display_palette_of yields nothing, the shown palette stays.
         if (const auto id = display_palette_of(c.arg.index)) ShownPalette::instance().set(*id);
     }},
    {Command::HelpContents, std::nullopt, kApplication, [](Context) { send_help_key(); }},
    {Command::About, std::nullopt, kApplication, [](Context c) { c.app->aboutDialog().showFromMenu(); }},
    {Command::OpenRecent, std::nullopt, kApplication, [](Context c) {
         if (may_drop(c)) files(c).openRecent(c.arg.index);
     }},
    {Command::OpenDropped, std::nullopt, kApplication, [](Context c) {
         if (may_drop(c)) files(c).openFile(c.arg.path);
     }},
    // Picture data dropped is pasted, as Paste does.
    {Command::PasteDropped, Cue::Click, kEditor, [](Context c) { c.main.editCommands().pastePicture(c.arg.picture); }},
};

constexpr bool one_row_per_command()
{
    // Count is one past the last command and None has no row, hence the minus one: the 32 rows
    // here need a Count of 33.
    if (std::size(kCommands) != size_t(Command::Count) - 1) return false;
    // Row i must hold the command of value i + 1. Undo is the twelfth row, index 11, so its value
    // has to be 12; two swapped rows fail here although the size is right.
    for (size_t i = 0; i < std::size(kCommands); ++i)
        if (kCommands[i].command != Command(i + 1)) return false;
    return true;
}
static_assert(one_row_per_command(), "the command table has one row for each command, in the order of Command");

} // namespace

std::span<const CommandRow> command_table()
{
    return kCommands;
}

// Indexes without searching, which the static_assert above makes possible. The command must have a
// row: None has none, and MainWindow::runCommand turns it away before calling.
const CommandRow &command_row(Command command)
{
    return kCommands[size_t(command) - 1];
}

} // namespace kpx
