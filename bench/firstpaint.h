// SPDX-License-Identifier: MIT
// For the start-up benchmarks: ends the process right after a window's first paint, printing
// on standard error where its processor time went up to then (milliseconds, all threads):
// loading (exec, the dynamic loader, static constructors: what was spent before main), then
// each step the program marked. Qt only, so that the bare window it is compared with links
// nothing of the program.
#pragma once

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

class FirstPaint : public QObject {
public:
    FirstPaint() : m_last(cpu_ms()) { m_line = "loading=" + number(m_last); }

    // Ends the step `name` (the time since the last mark).
    void mark(const char *name)
    {
        const double now = cpu_ms();
        m_line += std::string(" ") + name + "=" + number(now - m_last);
        m_last = now;
    }

    // Ends the process once `window` has been painted; the time until then is the step "paint".
    void watch(QWidget *window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After this paint has reached the screen.
            QTimer::singleShot(0, [this] {
                mark("paint");
                std::fprintf(stderr, "%s\n", m_line.c_str());
                std::fflush(stderr);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    static double cpu_ms()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    static std::string number(double ms)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", ms);
        return text;
    }

    std::string m_line;
    double m_last = 0;
    bool m_seen = false;
};
