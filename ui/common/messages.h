// The program's message box: the text, one OK button, the program's title.
#pragma once

#include <QString>

class QWidget;

namespace kpx {

inline constexpr char kAppTitle[] = "KPX";

void show_message(QWidget *parent, const QString &text);

// The question before work would be dropped (New, Open/Import, Exit, closing the window):
// "Save As...", "Discard" or "Cancel"; Escape and the close button cancel.
enum class UnsavedChoice { SaveAs, Discard, Cancel };
UnsavedChoice ask_unsaved_changes(QWidget *parent, const QString &fileTitle);

} // namespace kpx
