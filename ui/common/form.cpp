// SPDX-License-Identifier: MIT
#include "ui/common/form.h"

#include "ui/common/look.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace kpx {

namespace {

// Makes only what differs between the kinds; name, place, font and the shared flags come from
// finish(). A Made row gives null, since only the window can build its own class.
QWidget *make_control(const FormRow &row, QWidget *parent)
{
    const QString caption = QString::fromLatin1(row.caption);
    switch (row.kind) {
    case Control::Label: {
        // Labels show file names and messages as they are: never as markup.
        auto *l = new QLabel(caption, parent);
        l->setTextFormat(Qt::PlainText);
        if (row.align) l->setAlignment(row.align);
        if (row.flags & WordWrap) l->setWordWrap(true);
        return l;
    }
    case Control::Picture: {
        auto *l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);   // a picture box may show why there is no picture
        return l;
    }
    case Control::Button: {
        auto *b = new QPushButton(caption, parent);
        if (row.flags & DefaultButton) {
            b->setAutoDefault(true);
            b->setDefault(true);
        } else {
            b->setAutoDefault(false);   // Enter stays with the default button after a click on another
        }
        return b;
    }
    case Control::Check: {
        auto *c = new QCheckBox(caption, parent);
        c->setChecked(row.flags & Ticked);
        return c;
    }
    case Control::Option:
        return new QRadioButton(caption, parent);
    case Control::TextBox: {
        auto *box = new QLineEdit(caption, parent);
        if (row.flags & WhiteBox) {
            QPalette pal = box->palette();
            pal.setColor(QPalette::Base, Qt::white);
            pal.setColor(QPalette::Text, Qt::black);
            box->setPalette(pal);
        }
        return box;
    }
    case Control::List:
        return new QComboBox(parent);
    case Control::VLine: {
        auto *line = new QFrame(parent);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(row.flags & Sunken ? QFrame::Sunken : QFrame::Plain);
        return line;
    }
    case Control::Box: {
        auto *box = new QFrame(parent);
        box->setFrameShape(QFrame::Box);
        return box;
    }
    case Control::Bar: {
        auto *bar = new QFrame(parent);
        bar->setStyleSheet(QStringLiteral("background-color: black;"));
        return bar;
    }
    case Control::HScroll:
        return new QScrollBar(Qt::Horizontal, parent);
    case Control::Made:
        break;
    }
    return nullptr;
}

} // namespace

QWidget *Form::add(const FormRow &row)
{
    QWidget *w = make_control(row, m_parent);
    // The check is gone in builds without assertions and finish() uses w at once, so a Made row
    // must not come this way.
    Q_ASSERT_X(w, "Form::add", "a Made row is placed with Form::place");
    finish(w, row);
    return w;
}

// Shared by add() and place(), so both treat a row's fields alike. The row's then function runs
// after the common settings and can override them. The name is read back afterwards, so a control
// renamed there is found under its new name.
void Form::finish(QWidget *w, const FormRow &row)
{
    w->setObjectName(QString::fromLatin1(row.name));
    // A rectangle without width or height counts as empty, so a row that gives only a position is
    // not moved.
    if (!row.at.isEmpty()) w->setGeometry(row.at);
    if (row.face == Face::Small) w->setFont(small_font());
    if (row.face == Face::Dialog) w->setFont(dialog_font());
    if (row.flags & ClickThrough) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (row.flags & Disabled) w->setEnabled(false);
    // An explicit hide() outlasts the showing of the parent: the control appears only when it is
    // shown itself.
    if (row.flags & Hidden) w->hide();
    if (row.then) row.then(w);
    // A repeated name replaces the earlier entry, so get() finds the last control of that name.
    if (!w->objectName().isEmpty()) m_byName.insert(w->objectName(), w);
}

Form &Form::add(std::initializer_list<FormRow> rows)
{
    for (const FormRow &row : rows) add(row);
    return *this;
}

void setup_form_window(QDialog *dialog, const char *name, const char *title, QSize size, int helpContext,
                       const QFont &font)
{
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(QString::fromLatin1(title));
    dialog->setFixedSize(size);
    // help_context_of() reads this property to choose the topic for F1.
    dialog->setProperty("helpContextId", helpContext);
    dialog->setFont(font);
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    dialog->setPalette(pal);
    dialog->setAutoFillBackground(true);
}

void centre_over(QWidget *window, QWidget *over)
{
    if (!over) return;
    // Measures the top-level window around over, frame included. If it starts at x = 100 and is
    // 800 wide, a window 300 wide goes to 100 + (800 - 300) / 2 = 350.
    const QRect main = over->window()->frameGeometry();
    window->move(main.left() + (main.width() - window->frameGeometry().width()) / 2,
                 main.top() + (main.height() - window->frameGeometry().height()) / 2);
}

void place_window(QWidget *window, QPoint at)
{
    window->move(at);
}

void place_window(QWidget *window, QRect at)
{
    // setGeometry() places the area inside the frame, while move() in the overload above places
    // the frame's corner, so the same point means different spots for a framed window.
    window->setGeometry(at);
    window->setFixedSize(at.size());
}

} // namespace kpx
