// SPDX-License-Identifier: MIT
// The twips layouts of the dialogs as tables: one row per control, created in table order
// (which is the order of the tab chain and of stacking), kept by name for the dialog.
#pragma once

#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>
#include <initializer_list>

class QDialog;

namespace kpx {

enum class Control {
    Label,      // QLabel with a caption
    Picture,    // QLabel without a caption (a picture shows in it)
    Button,     // QPushButton; never the default button after a click elsewhere
    Check,      // QCheckBox
    Option,     // QRadioButton
    TextBox,    // QLineEdit, caption = starting text
    List,       // QComboBox
    VLine,      // vertical QFrame line
    Box,        // QFrame drawn as a box, holding controls of its own
    Bar,        // QFrame filled black (a frame's edge)
    HScroll,    // horizontal QScrollBar
    Made,       // a control of the window's own class, made by the window (Form::place)
};

enum class Face {
    Inherit,    // the window's font
    Small,      // small_font()
    Dialog,     // dialog_font()
};

// Extra settings of a row; combine with |.
enum FormFlag : unsigned {
    Ticked = 1u << 0,        // Check: starts ticked
    Hidden = 1u << 1,        // created hidden
    Disabled = 1u << 2,      // created disabled
    WordWrap = 1u << 3,      // Label: wraps its caption
    WhiteBox = 1u << 4,      // TextBox: black text on white
    ClickThrough = 1u << 5,  // mouse events go to what lies below
    Sunken = 1u << 6,        // VLine: sunken (else plain)
    DefaultButton = 1u << 7, // Button: the dialog's default button (Enter presses it)
};

struct FormRow {
    Control kind;
    const char *name;          // the control's objectName
    const char *caption;       // Latin-1 caption ("" for none)
    QRect at;                  // in pixels, usually twips(...); empty: where Qt puts it
    Face face = Face::Inherit;
    unsigned flags = 0;
    Qt::Alignment align = {};  // Label: alignment when not the default
    void (*then)(QWidget *) = nullptr;   // finishes the control before the next row is made
};

// The controls made from a dialog's rows.
class Form {
public:
    explicit Form(QWidget *parent) : m_parent(parent) {}

    // The widget the controls are made on.
    QWidget *parent() const { return m_parent; }

    // Creates the controls of `rows` on the parent, in order.
    Form &add(std::initializer_list<FormRow> rows);
    QWidget *add(const FormRow &row);
    // Names, places and finishes a control the window made itself (a Made row), as add() does.
    template <class T>
    T *place(T *made, const FormRow &row)
    {
        finish(made, row);
        return made;
    }

    // The control named `name`, or null when no row has that name or it is of another class.
    template <class T>
    T *get(const char *name) const
    {
        return qobject_cast<T *>(m_byName.value(QString::fromLatin1(name)));
    }

private:
    void finish(QWidget *w, const FormRow &row);

    QWidget *m_parent;
    QHash<QString, QWidget *> m_byName;
};

// A dialog's own look: object name, title, fixed size, help context, grey face and font.
void setup_form_window(QDialog *dialog, const char *name, const char *title, QSize size, int helpContext,
                       const QFont &font);

// Centres `window` over the window of `over` (nothing when `over` is null).
void centre_over(QWidget *window, QWidget *over);

// Puts a window's top-left corner at `at` on the screen.
void place_window(QWidget *window, QPoint at);
// Puts a window at `at` on the screen with that fixed size.
void place_window(QWidget *window, QRect at);

} // namespace kpx
