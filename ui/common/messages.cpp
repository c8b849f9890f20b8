// SPDX-License-Identifier: MIT
#include "ui/common/messages.h"

#include "core/report/messages.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace kpx {

// Copies the text one UTF-16 unit at a time. `last` holds the latest place where a line can break,
// natural or inserted, so i - last is the length of the unbroken run so far. With `longest` 40, a
// 100-character file name without natural breaks gets a zero-width space before positions 40 and
// 80, while a 40-character one gets none.
QString breakable_text(const QString &text, int longest)
{
    QString out;
    // At most one character is inserted per `longest` units, so this room is enough. `longest` is
    // a divisor here and must not be 0.
    out.reserve(text.size() + text.size() / longest);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype last = 0;   // where the text could last be broken
    for (qsizetype i = 0; i < text.size(); ++i) {
        lines.setPosition(i);
        // Tested before the length, so that a natural break at this very position restarts the run
        // and no extra one is inserted.
        if (lines.isAtBoundary()) last = i;
        // A break between the two halves of a surrogate pair would split one character, so the
        // insertion waits for the next unit.
        if (i - last >= longest && !text.at(i).isLowSurrogate()) {
            out += QChar(0x200B);
            last = i;
        }
        out += text.at(i);
    }
    return out;
}

namespace {

// A message box sizes itself to its text: a short one ("Invalid Color.") left the window so
// narrow that the window manager cut its title down to "...". Every box is at least as wide as
// its title with room for the title bar's buttons, and never very narrow.
void make_wide_enough(QMessageBox &box)
{
    const QFontMetrics metrics(box.font());
    // The second width wins for short titles: with an average character of 7 pixels and a title of
    // 24, the choice is between 24 + 140 = 164 and 308, so 308. The title decides once it is wider
    // than 24 average characters.
    const int wanted = std::max(metrics.horizontalAdvance(box.windowTitle()) + metrics.averageCharWidth() * 20,
                                metrics.averageCharWidth() * 44);
    // An empty row below the others, spanning all columns and 0 high, forces the width through the
    // box's own layout, which takes over the spacer. The callers do this last, once texts and
    // buttons are in place. Without a grid layout the box keeps its own width.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

} // namespace

// Blocks until the box is closed.
void show_message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppTitle), breakable_text(text), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("kpxMessage"));
    // Messages can carry file names and other outside text; characters such as < and & must show
    // as typed and not be taken for markup.
    box.setTextFormat(Qt::PlainText);
    make_wide_enough(box);
    box.exec();
}

void show_error(QWidget *parent, const Error &error, const QString &next)
{
    // Leaves before any text is made, so callers can pass on every error without testing for a
    // cancelled action first.
    if (error.what == ErrorKind::Cancelled) return;
    show_message(parent, next.isEmpty() ? error_text(error) : error_text(error) + QLatin1Char(' ') + next);
}

bool ask_yes_no(QWidget *parent, const QString &text, QMessageBox::StandardButton defaultButton)
{
    QMessageBox ask(QMessageBox::Question, QString::fromLatin1(kAppTitle), text, QMessageBox::Yes | QMessageBox::No, parent);
    ask.setObjectName(QStringLiteral("kpxQuestion"));
    ask.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton) ask.setDefaultButton(defaultButton);
    // No is the box's only button with a rejecting role, so Qt gives it to Escape and the close
    // button; whatever is not Yes comes back as false.
    return ask.exec() == QMessageBox::Yes;
}

// Only asks: resampling or exporting is left to the caller, which acts on the returned choice.
ReduceChoice ask_reduce_first(QWidget *parent, int pixels)
{
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kAppTitle),
                    QStringLiteral("The picture has %1 pixels in colours a text console cannot show. Reduce them first?")
                        .arg(pixels),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("kpxReduceFirst"));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral("Resample reduces it to the 16 console colours (\"Paired cells\" suits the "
                                          "23-line exports). Exported as it is, each such pixel shows in the colour "
                                          "before it, and the 23-line ANSI and PCBoard exports stop at the first one."));
    QPushButton *resample = box.addButton(QStringLiteral("&Resample..."), QMessageBox::AcceptRole);
    QPushButton *asIs = box.addButton(QStringLiteral("&Export as is"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    resample->setObjectName(QStringLiteral("cmdResample"));
    asIs->setObjectName(QStringLiteral("cmdExportAsIs"));
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    box.setDefaultButton(resample);
    box.setEscapeButton(cancel);
    make_wide_enough(box);
    box.exec();
    // Buttons added by text have no StandardButton value, so the answer is found by comparing the
    // clicked button and not from what exec() returns. The box owns the buttons, so this must
    // happen while it still exists.
    if (box.clickedButton() == resample) return ReduceChoice::Resample;
    if (box.clickedButton() == asIs) return ReduceChoice::ExportAsIs;
    return ReduceChoice::Cancel;
}

// All three buttons are standard ones, so the value of exec() names the answer directly.
ReplaceChoice ask_replace(QWidget *parent, const QString &name)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppTitle),
                    breakable_text(QStringLiteral("%1 already exists. Replace it?").arg(name)),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("kpxReplace"));
    box.setDefaultButton(QMessageBox::No);
    // Both No and Cancel could stand for backing out. Naming Cancel makes Escape end the whole
    // action, where No would send the user back to choose another name.
    box.setEscapeButton(QMessageBox::Cancel);
    make_wide_enough(box);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ReplaceChoice::Replace;
    case QMessageBox::No:
        return ReplaceChoice::ChooseAgain;
    default:
        return ReplaceChoice::Cancel;
    }
}

// Saves nothing itself: SaveAs only tells the caller that the user wants to save first.
UnsavedChoice ask_unsaved_changes(QWidget *parent, const QString &fileTitle)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppTitle),
                    breakable_text(QStringLiteral("The picture %1 has changes that are not saved. Save them first?").arg(fileTitle)),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("kpxUnsaved"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *save = box.addButton(QStringLiteral("&Save As..."), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("&Discard"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    // Enter leads to saving and Escape to cancelling, so neither key drops the changes.
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    make_wide_enough(box);
    box.exec();
    if (box.clickedButton() == save) return UnsavedChoice::SaveAs;
    if (box.clickedButton() == discard) return UnsavedChoice::Discard;
    // Cancel, Escape and the close button all end here, as does anything else that is not one of
    // the two buttons above.
    return UnsavedChoice::Cancel;
}

} // namespace kpx
