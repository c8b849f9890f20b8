// Driving modal windows from a test: each step runs on the next modal window that shows up
// (a dialog, a message box), in order. A window nobody expected is recorded and closed, and a
// step that waits too long gives up, so a test fails instead of hanging.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget *)>;

    ModalDriver()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    }

    ~ModalDriver()
    {
        if (active() == this) active() = nullptr;
    }

    // Starts watching for modal windows; `steps` run on them in order. The driver started
    // last is the one that acts.
    void run(QList<Step> steps)
    {
        active() = this;
        m_steps = std::move(steps);
        m_clock.start();
        m_timer.start();
    }

    bool done() const { return m_steps.isEmpty(); }
    QStringList unexpected;   // windows that showed up after the last step, by title or text
    QStringList messages;     // texts of the message boxes the steps saw

    // A step that records a message box's text and presses `button` (OK when it has one).
    Step message(QMessageBox::StandardButton button = QMessageBox::Ok)
    {
        return [this, button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box) {
                messages << QStringLiteral("<not a message box: %1>").arg(w->objectName());
                close(w);
                return;
            }
            messages << QString(box->text()).remove(QChar(0x200B));   // as read, without the wrap points
            if (QAbstractButton *b = box->button(button)) b->click();
            else close(w);
        };
    }

    static void close(QWidget *w)
    {
        if (auto *dialog = qobject_cast<QDialog *>(w)) dialog->reject();
        else w->close();
    }

private:
    static ModalDriver *&active()
    {
        static ModalDriver *current = nullptr;
        return current;
    }

    void poll()
    {
        if (active() != this) return;
        QWidget *w = QApplication::activeModalWidget();
        if (w != m_last || (m_last && !m_last->isVisible())) m_gone = true;
        if (!w || !w->isVisible()) return;
        if (w == m_last && !m_gone) {
            // Still the window of the last step: a step that left it open is stuck.
            if (m_clock.elapsed() > 10000) {
                unexpected << QStringLiteral("stuck: ") + w->windowTitle();
                m_clock.restart();
                close(w);
            }
            return;
        }
        m_last = w;
        m_gone = false;
        m_clock.restart();
        if (m_steps.isEmpty()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            unexpected << (box ? box->text() : w->windowTitle());
            close(w);
        } else {
            const Step step = m_steps.takeFirst();
            step(w);
        }
        // A window the step closed at once may come back before the next poll.
        if (!m_last || !m_last->isVisible()) m_gone = true;
    }

    QList<Step> m_steps;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_last;
    bool m_gone = true;
};
