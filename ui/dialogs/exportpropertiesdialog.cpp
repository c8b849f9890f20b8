// SPDX-License-Identifier: MIT
#include "ui/dialogs/exportpropertiesdialog.h"

#include "ui/common/cues.h"
#include "ui/common/form.h"
#include "ui/common/helpwindow.h"
#include "ui/common/look.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>

namespace kpx {

namespace {

// The three texts: box name and the field's length in a SAUCE record.
struct TextField {
    // Object name of the text box. The form creates the box under it and form.get finds it again
    // by it, so both sides must use this one constant.
    const char *name;
    // Handed to setMaxLength, so the box takes no more than the record can hold: a 36th character
    // in the title is refused.
    int length;
};
constexpr TextField kTitle{"txtTitle", 35}, kAuthor{"txtAuthor", 20}, kGroup{"txtGroup", 20};

} // namespace

ExportPropertiesDialog::ExportPropertiesDialog(Cues &cues, QWidget *parent) : QDialog(parent), m_cues(cues)
{
    setup_form_window(this, "frmExportProperties", "Export Properties", QSize(436, 178), HelpContext, dialog_font());
    // Drops the "?" button from the title bar; help is reached through the Help button, which acts
    // as the help key.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    Form form(this);
    form.add({
        {Control::Label, "lblTitle", "&Title:", {8, 14, 64, 22}, Face::Inherit, 0, right},
        {Control::TextBox, kTitle.name, "", {78, 14, 252, 22}, Face::Inherit, WhiteBox},
        {Control::Label, "lblAuthor", "&Author:", {8, 44, 64, 22}, Face::Inherit, 0, right},
        {Control::TextBox, kAuthor.name, "", {78, 44, 160, 22}, Face::Inherit, WhiteBox},
        {Control::Label, "lblGroup", "&Group:", {8, 74, 64, 22}, Face::Inherit, 0, right},
        {Control::TextBox, kGroup.name, "", {78, 74, 160, 22}, Face::Inherit, WhiteBox},
        {Control::Check, "chkSauce", "&SAUCE record on ANSi and PCBoard exports", {14, 106, 316, 22}},
        {Control::Label, "lblNote", "The record names the picture for art viewers and editors. "
                                    "iCE colour exports always have one, BASIC exports never.",
         {14, 132, 316, 38}, Face::Small, WordWrap},
        {Control::VLine, "Line1", "", {340, 10, 1, 158}, Face::Inherit, Sunken},
        {Control::Button, "cmdOK", "OK", {350, 12, 78, 26}, Face::Inherit, DefaultButton},
        {Control::Button, "cmdCancel", "Cancel", {350, 44, 78, 26}},
        {Control::Button, "cmdHelp", "&Help", {350, 142, 78, 26}},
    });
    // The lookups need the widgets that form.add has just created, so they come after it.
    m_title = form.get<QLineEdit>(kTitle.name);
    m_author = form.get<QLineEdit>(kAuthor.name);
    m_group = form.get<QLineEdit>(kGroup.name);
    m_sauce = form.get<QCheckBox>("chkSauce");
    // Ties each box to its length limit and its label. The three tuples must have the same type,
    // or the braced list would not compile.
    for (const auto &[box, field, label] : {std::tuple{m_title, kTitle, "lblTitle"}, std::tuple{m_author, kAuthor, "lblAuthor"},
                                            std::tuple{m_group, kGroup, "lblGroup"}}) {
        box->setMaxLength(field.length);
        form.get<QLabel>(label)->setBuddy(box);   // Alt and the underlined letter go to the box
    }

    // The cue belongs to OK alone: Cancel goes straight to reject and stays silent.
    connect(form.get<QPushButton>("cmdOK"), &QPushButton::clicked, this, [this] {
        m_cues.play(Cue::Confirm);
        accept();
    });
    connect(form.get<QPushButton>("cmdCancel"), &QPushButton::clicked, this, &QDialog::reject);
    connect(form.get<QPushButton>("cmdHelp"), &QPushButton::clicked, this, [this] { press_help_key(this); });
    centre_over(this, parent);
}

void ExportPropertiesDialog::setProperties(const ExportProperties &p)
{
    // The length limits are already set by the constructor, so a longer text is cut to fit: a 40
    // character title keeps its first 35.
    m_title->setText(p.tags.title);
    m_author->setText(p.tags.author);
    m_group->setText(p.tags.group);
    m_sauce->setChecked(p.sauce);
}

ExportProperties ExportPropertiesDialog::properties() const
{
    // Reads the widgets as they stand, without trimming, so spaces typed at either end are kept.
    return {{m_title->text(), m_author->text(), m_group->text()}, m_sauce->isChecked()};
}

std::optional<ExportProperties> ExportPropertiesDialog::run(const ExportProperties &start)
{
    // Refills every field first. Edits abandoned with Cancel stay in the widgets, and this is what
    // keeps them out of the next run.
    setProperties(start);
    // The title starts focused and selected, so typing replaces it at once.
    m_title->setFocus();
    m_title->selectAll();
    // Escape also ends in reject, so it gives nullopt just as Cancel does.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return properties();
}

} // namespace kpx
