// SPDX-License-Identifier: MIT
// Start-up up to the first paint: the program's own start (as its main() does it) or, for
// comparison, a bare Qt window holding one widget. The process ends right after the window's
// first paint; the time from the start of main() to then is printed on standard error, and
// bench/startup.sh times the whole process from outside.
//
// Usage: bench_startup kpx|bare
#include "ui/app/application.h"
#include "ui/app/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

// Ends the process once `window` has been painted.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *window, const QElapsedTimer &clock) : m_clock(clock) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After this paint has reached the screen.
            QTimer::singleShot(0, [this] {
                std::fprintf(stderr, "first paint after %.1f ms\n", m_clock.nsecsElapsed() / 1e6);
                std::fflush(stderr);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    bool m_seen = false;
};

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    const bool bare = argc > 1 && qstrcmp(argv[1], "bare") == 0;
    QApplication qapp(argc, argv);
    if (bare) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Hello")));
        window.resize(640, 480);
        FirstPaint probe(&window, clock);
        window.show();
        return QApplication::exec();
    }
    kpx::prepare_application();
    kpx::Application app;
    app.start();
    FirstPaint probe(&app.mainWindow(), clock);
    return QApplication::exec();
}
