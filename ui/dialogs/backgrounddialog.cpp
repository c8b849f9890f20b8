// SPDX-License-Identifier: MIT
#include "ui/dialogs/backgrounddialog.h"
#include "ui/common/form.h"
#include "ui/common/look.h"
#include "ui/common/shownpalette.h"

#include "ui/common/cues.h"
#include "ui/common/helpwindow.h"
#include "core/canvas/document.h"
#include "core/color/consolecolor.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

namespace kpx {

namespace {

// Swatch index and console colour, column by column: the normal colours over the bright ones.
constexpr int kTopRow[8][2] = {{0, 0}, {3, 7}, {4, 4}, {5, 6}, {6, 2}, {7, 3}, {1, 1}, {8, 5}};
// From the third column on, the bright colour is the normal one plus 8, such as 12 under 4. The
// first two columns differ: 15 stands under 0 and 8 under 7.
constexpr int kBottomRow[8][2] = {{40, 15}, {41, 8}, {42, 12}, {43, 14}, {44, 10}, {45, 11}, {46, 9}, {47, 13}};

} // namespace

ColorSwatch::ColorSwatch(int index, int consoleColor, QWidget *parent)
    : ClickLabel(parent), m_index(index), m_color(console_rgb(consoleColor))
{
    // All swatches share this object name, so only the index property tells them apart.
    setObjectName(QStringLiteral("lblFC"));
    setProperty("index", index);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette p = palette();
    // Only the painted colour goes through shown(); m_color keeps the console colour, and that is
    // what a click sends on.
    p.setColor(QPalette::Window, QColor::fromRgb(shown(m_color)));
    setPalette(p);
    // Any button picks the colour.
    onPress = [this](Qt::MouseButton) { emit clicked(m_color); };
}

BackgroundDialog::BackgroundDialog(Cues &cues, Document &document, QWidget *parent)
    : QDialog(parent), m_cues(cues), m_document(document)
{
    setObjectName(QStringLiteral("frmFCSelect"));
    setWindowTitle(QStringLiteral("Select BackGround Color"));
    setProperty("helpContextId", 7000);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setFixedSize(412, 137);

    Form form(this);
    form.add({
        {Control::Label, "Label1", "ANSI-Matched Solid Background Colors:", {14, 10, 174, 9}, Face::Small},
        {Control::Label, "Label3", "ANSI-Matched Solid Foreground Colors:", {14, 88, 174, 9}, Face::Small},
    });
    // Columns are 39 pixels apart and 35 wide, which leaves gaps of 4. The last one starts at 284
    // and ends before the dividing line at 327.
    for (int column = 0; column < 8; ++column) {
        const QRect top(11 + 39 * column, 26, 35, 50), bottom(11 + 39 * column, 105, 35, 12);
        // Pairs each table entry with its rectangle, so both rows share the code that creates and
        // connects a swatch.
        for (auto [swatch, at] : {std::pair{kTopRow[column], top}, std::pair{kBottomRow[column], bottom}}) {
            auto *s = form.place(new ColorSwatch(swatch[0], swatch[1], this), {Control::Made, "lblFC", "", at});
            connect(s, &ColorSwatch::clicked, this, &BackgroundDialog::applyColor);
            m_swatches << s;
        }
    }
    form.add({
        {Control::VLine, "Line1", "", {327, 12, 1, 116}},
        {Control::Button, "cmdHelp", "&Help", {339, 8, 66, 26}},
        {Control::Button, "cmdExit", "&OK", {339, 104, 66, 26}, Face::Inherit, DefaultButton},
    });
    // The button takes the same route as the help key, so both lead to the same help.
    connect(form.get<QPushButton>("cmdHelp"), &QPushButton::clicked, this, [this] {
        press_help_key(this);
    });
    m_ok = form.get<QPushButton>("cmdExit");
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_cues.play(Cue::Confirm);
        accept();
    });

    // Centred on the main window.
    centre_over(this, parent);
}

// Searches by index, not by position in the list: the indexes have gaps. One that is in neither
// table, such as 2 or 9, gives nullptr.
ColorSwatch *BackgroundDialog::swatch(int index) const
{
    for (ColorSwatch *s : m_swatches)
        if (s->index() == index) return s;
    return nullptr;
}

void BackgroundDialog::applyColor(QRgb color)
{
    // The edit comes before the signal, so a listener that reads the canvas finds the new
    // background.
    m_document.edit([color](Canvas &canvas) { canvas.setBackgroundColor(color); });
    emit backgroundChanged(color);
}

void BackgroundDialog::keyPressEvent(QKeyEvent *event)
{
    // Esc presses OK, as Enter does: there is nothing to cancel.
    if (event->key() == Qt::Key_Escape) {
        // Goes through the button so that the cue plays and the dialog is accepted; QDialog's own
        // handling of Esc would reject it.
        m_ok->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BackgroundDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    // Deletion waits for the event loop because the dialog is still handling its own event here.
    // Whoever keeps a pointer to it must drop that pointer once the window is closed this way.
    deleteLater();
}

} // namespace kpx
