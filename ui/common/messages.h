// SPDX-License-Identifier: MIT
// The program's message box: the text, one OK button, the program's title.
#pragma once

#include "core/report/error.h"

#include <QMessageBox>
#include <QString>

class QWidget;

namespace kpx {

inline constexpr char kAppTitle[] = "KPX";

void show_message(QWidget *parent, const QString &text);

// The one way the program reports an Error: its text (error_text) in the message box above,
// followed by `next` (what the user can do now) when given. A cancelled action shows nothing.
void show_error(QWidget *parent, const Error &error, const QString &next = {});

// A question answered Yes or No (Escape and the close button say No); true for Yes.
// `defaultButton` is the button Enter presses, or NoButton to leave it to the box.
bool ask_yes_no(QWidget *parent, const QString &text, QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The question before work would be dropped (New, Open/Import, Exit, closing the window):
// "Save As...", "Discard" or "Cancel"; Escape and the close button cancel.
enum class UnsavedChoice { SaveAs, Discard, Cancel };
UnsavedChoice ask_unsaved_changes(QWidget *parent, const QString &fileTitle);

// The question before an export of a picture with `pixels` exported pixels in colours a text
// console cannot show: "Resample..." (the default), "Export as is" or "Cancel"; Escape and
// the close button cancel.
enum class ReduceChoice { Resample, ExportAsIs, Cancel };
ReduceChoice ask_reduce_first(QWidget *parent, int pixels);

// The question before a file is written over one that exists: "NAME already exists. Replace
// it?" Yes replaces it; No (the default, so that Enter pressed twice on a proposed name loses
// nothing) lets the user choose another name; Cancel, Escape and the close button stop.
enum class ReplaceChoice { Replace, ChooseAgain, Cancel };
ReplaceChoice ask_replace(QWidget *parent, const QString &name);

// The text with a line-break chance (a zero-width space) inside every run of more than
// `longest` characters that could not otherwise be broken, such as a long file name, so that
// a message box wraps it instead of growing past the edge of the screen. Ordinary texts come
// back unchanged.
QString breakable_text(const QString &text, int longest = 40);

} // namespace kpx
