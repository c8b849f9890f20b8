// The program's message box: the text, one OK button, the program's title.
#pragma once

#include <QString>

class QWidget;

namespace kpx {

inline constexpr char kAppTitle[] = "KPX";

void show_message(QWidget *parent, const QString &text);

} // namespace kpx
