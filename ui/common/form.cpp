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

namespace kpx {

namespace {

QWidget *make_control(const FormRow &row, QWidget *parent)
{
    const QString caption = QString::fromLatin1(row.caption);
    switch (row.kind) {
    case Control::Label: {
        auto *l = new QLabel(caption, parent);
        if (row.align) l->setAlignment(row.align);
        if (row.flags & WordWrap) l->setWordWrap(true);
        return l;
    }
    case Control::Picture:
        return new QLabel(parent);
    case Control::Button: {
        auto *b = new QPushButton(caption, parent);
        b->setAutoDefault(false);   // Enter stays with the default button after a click on another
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
    }
    return nullptr;
}

} // namespace

QWidget *Form::add(const FormRow &row)
{
    QWidget *w = make_control(row, m_parent);
    w->setObjectName(QString::fromLatin1(row.name));
    w->setGeometry(row.at);
    if (row.face == Face::Small) w->setFont(small_font());
    if (row.face == Face::Dialog) w->setFont(dialog_font());
    if (row.flags & ClickThrough) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (row.flags & Disabled) w->setEnabled(false);
    if (row.flags & Hidden) w->hide();
    if (row.then) row.then(w);
    m_byName.insert(w->objectName(), w);
    return w;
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
    const QRect main = over->window()->frameGeometry();
    window->move(main.left() + (main.width() - window->frameGeometry().width()) / 2,
                 main.top() + (main.height() - window->frameGeometry().height()) / 2);
}

} // namespace kpx
