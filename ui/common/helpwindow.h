// SPDX-License-Identifier: MIT
// Help: a window that shows the help file's topic for a context number, and the F1 key that
// opens it anywhere in the program.
//
// Every window carries its context number in the property "helpContextId". F1 opens help at
// the active window's number, or at the contents when the window has none. Help buttons and
// Help > Contents call send_help_key(), which sends F1 to the active window, so they always
// do what F1 there would do.
#pragma once

#include <QWidget>

class QTextBrowser;
class QPushButton;

namespace kpx {

class HelpFile;

inline constexpr char kHelpFileName[] = "KPX-32.HLP";

// The help file in use (ProgramDir + "KPX-32.HLP", registered at start-up).
void set_help_file(const QString &path);
QString help_file();

// Makes F1 open help in every window of the application. Call once after the application
// object exists.
void install_help_key();

// Sends an F1 press to the program's active window (the modal dialog on top, if any).
void send_help_key();
// The F1 key of `window`: what its Help button does.
void press_help_key(QWidget *window);

// The window's context number, or 0 (the contents) when it has none.
int help_context_of(const QWidget *window);

// Shows help at `context` for the window `from`. When the help file cannot be read, tells the
// user so in a message box over `from` and returns nullptr.
class HelpWindow;
HelpWindow *show_help(QWidget *from, int context);

// The help window currently open, if any.
HelpWindow *current_help_window();

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow(const HelpFile &file, QWidget *parent);
    ~HelpWindow() override;

    // Shows the topic for `context`; an unknown number shows the contents.
    void showTopic(int context);
    int currentContext() const { return m_current; }
    QString currentTitle() const;

protected:
    // Esc closes the window.
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_current = 0;
    QTextBrowser *m_text = nullptr;
    QPushButton *m_back = nullptr;
    QList<int> m_history;
};

} // namespace kpx
