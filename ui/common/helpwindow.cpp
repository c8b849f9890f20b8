// SPDX-License-Identifier: MIT
#include "ui/common/helpwindow.h"

#include "core/help/helpfile.h"
#include "ui/common/messages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kpx {

namespace {

QString g_helpFile;
// Turns null by itself when the window is deleted, on closing or with its owner; show_help() then
// makes a new one.
QPointer<HelpWindow> g_window;

// Sees every key press of the application before the widgets do.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returns true only for a plain F1 that finds a window, which keeps the key from the widget.
    // Everything else goes on as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        QWidget *target = QApplication::activeModalWidget();
        if (!target)
            target = QApplication::activeWindow();
        // With no active window, the receiver's own window is used. A receiver that is no widget
        // gives no target, and the event is passed on.
        if (!target) {
            if (auto *w = qobject_cast<QWidget *>(watched))
                target = w->window();
        }
        if (!target)
            return false;
        show_help(target, help_context_of(target));
        return true;
    }
};

} // namespace

void set_help_file(const QString &path) { g_helpFile = path; }
QString help_file() { return g_helpFile; }

void install_help_key()
{
    // The filter is a child of qApp and this pointer turns null with it, so repeated calls add no
    // second filter, yet a new application object can get one.
    static QPointer<HelpKeyFilter> filter;
    if (filter || !qApp)
        return;
    filter = new HelpKeyFilter(qApp);
    qApp->installEventFilter(filter);
}

void send_help_key()
{
    QWidget *target = QApplication::activeModalWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    press_help_key(target->focusWidget() ? target->focusWidget() : target);
}

// The press passes through the application's event filter, so it opens help only after
// install_help_key(). The filter prefers the modal or active window; the one given here decides
// only when there is neither.
void press_help_key(QWidget *window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
}

int help_context_of(const QWidget *window)
{
    if (!window)
        return 0;
    bool ok = false;
    const int n = window->property("helpContextId").toInt(&ok);
    return ok ? n : 0;
}

HelpWindow *current_help_window() { return g_window; }

HelpWindow *show_help(QWidget *from, int context)
{
    const Result<HelpFile> file = load_help_file(g_helpFile);
    if (!file.ok()) {
        show_error(from, file.error());
        return nullptr;
    }
    // The help window belongs to the window that asked for it, so a modal dialog does not
    // block it and it goes away with its owner at the latest.
    QWidget *owner = from ? from->window() : nullptr;
    if (g_window && g_window->parentWidget() != owner)
        delete g_window;
    // A window that is kept goes on with its history and the file it was made with; the file just
    // loaded serves only a new window.
    if (!g_window)
        g_window = new HelpWindow(*file, owner);
    // Comes before show(): a new window is not visible yet, so showTopic() does not record the
    // starting 0 as a visited topic.
    g_window->showTopic(context);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

struct HelpWindow::Impl {
    HelpFile file;
};

HelpWindow::HelpWindow(const HelpFile &file, QWidget *parent)
    : QWidget(parent, Qt::Window), d(std::make_unique<Impl>(Impl{file}))
{
    setObjectName(QStringLiteral("helpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 460);

    auto *contents = new QPushButton(QStringLiteral("&Contents"), this);
    contents->setObjectName(QStringLiteral("cmdContents"));
    m_back = new QPushButton(QStringLiteral("&Back"), this);
    m_back->setObjectName(QStringLiteral("cmdBack"));
    m_back->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("C&lose"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    m_text = new QTextBrowser(this);
    m_text->setObjectName(QStringLiteral("helpText"));
    // Keeps the browser from following a link itself; the anchorClicked handler below turns it
    // into a topic.
    m_text->setOpenLinks(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(m_back);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_text);

    connect(contents, &QPushButton::clicked, this, [this] { showTopic(0); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_history.isEmpty())
            return;
        const int previous = m_history.takeLast();
        // showTopic() records the topic being left, which going back must not do, so the shortened
        // list is restored afterwards. At topic 7 with history 0, 5: 5 is taken, showTopic() makes
        // the list 0, 7, and restoring leaves 0. The button is then set again, as showTopic()
        // judged it by the longer list.
        const QList<int> keep = m_history;
        showTopic(previous);
        m_history = keep;
        m_back->setEnabled(!m_history.isEmpty());
    });
    connect(m_text, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (const std::optional<int> n = help_link_context(url.toString()))
            showTopic(*n);
    });
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::showTopic(int context)
{
    const HelpTopic *topic = d->file.topic(context);
    if (!topic)
        topic = d->file.contents();
    // Showing the same topic again adds no step to the history.
    if (isVisible() && topic->context != m_current)
        m_history.append(m_current);
    // Takes the number of the topic found, not the one asked for, so after an unknown number it is
    // that of the contents.
    m_current = topic->context;
    m_text->setHtml(topic->html);
    setWindowTitle(QStringLiteral("KPX Help - ") + topic->title);
    m_back->setEnabled(!m_history.isEmpty());
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString HelpWindow::currentTitle() const
{
    const HelpTopic *topic = d->file.topic(m_current);
    return topic ? topic->title : QString();
}

} // namespace kpx
