// SPDX-License-Identifier: MIT
#include "ui/dialogs/savedialog.h"

#include "ui/common/cues.h"
#include "ui/common/form.h"
#include "ui/common/look.h"
#include "ui/dialogs/filelists.h"
#include "core/imaging/paths.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kpx {

// Keeps a drive list, a folder list, a file list and a name box in step inside a modal dialog.
// Choosing a drive moves the folder list, and its pathChanged signal then updates the drive,
// files, label and proposed name. Clicking a file only refills the name box, whose text is what
// run() returns after OK. setDefaultName() has to come before setFolder(), because the proposal is
// built while the folder changes.
SaveDialog::SaveDialog(Cues &cues, QWidget *parent) : QDialog(parent), m_cues(cues)
{
    setObjectName(QStringLiteral("frmSave"));
    setWindowTitle(QStringLiteral("Save"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setFixedSize(452, 258);
    setFont(dialog_font());

    Form form(this);
    form.add({Control::Label, "Label1", "File Name:", {11, 9, 40, 12}, Face::Small});
    m_name = static_cast<QLineEdit *>(form.add({Control::TextBox, "txtSaveName", "", {54, 8, 361, 19}, Face::Inherit, WhiteBox}));
    m_files = form.place(new FileList(this), {Control::Made, "File1", "", {11, 36, 174, 171}});
    m_files->setPattern(QStringLiteral("*.bmp"));
    form.add({
        {Control::Label, "Label3", "Directories:", {195, 37, 70, 15}},
        {Control::Label, "lblDir", "--", {195, 51, 241, 15}},
    });
    m_dirLabel = form.get<QLabel>("lblDir");
    m_drives = form.place(new DriveList(this), {Control::Made, "Drive1", "", {194, 70, 242, 21}});
    m_folders = form.place(new FolderList(this), {Control::Made, "Dir1", "", {195, 100, 243, 107}});
    form.add({
        {Control::Button, "cmdExit", "&OK", {276, 216, 82, 33}, Face::Inherit, DefaultButton},
        {Control::Button, "cmdCancel", "&Cancel", {363, 216, 82, 33}},
    });
    auto *ok = form.get<QPushButton>("cmdExit");
    auto *cancel = form.get<QPushButton>("cmdCancel");
    setTabOrder(m_name, m_files);

    // No signal is connected yet, so the lists are matched by hand here and the name box stays
    // empty until a folder change or setFileName().
    m_drives->refresh();
    m_drives->setDriveOf(m_folders->path());
    m_files->setPath(m_folders->path());
    m_dirLabel->setText(proposal_case(m_folders->path()));

    connect(m_drives, &DriveList::driveChosen, this, &SaveDialog::chooseDrive);
    connect(m_folders, &FolderList::pathChanged, this, &SaveDialog::folderChanged);
    connect(m_files, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item) fileSelected(item->text());
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        m_cues.play(Cue::Confirm);
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (parent) place_window(this, parent->pos() + twips(80, 260, 0, 0).topLeft());
}

void SaveDialog::setPattern(const QString &pattern) { m_files->setPattern(pattern); }

void SaveDialog::setFolder(const QString &folder)
{
    m_drives->refresh();
    m_drives->setDriveOf(folder);
    m_folders->setPath(folder);
}

QString SaveDialog::folder() const { return m_folders->path(); }

void SaveDialog::setFileName(const QString &name) { m_name->setText(name); }

QString SaveDialog::fileName() const { return m_name->text(); }

std::optional<QString> SaveDialog::run()
{
    // OK with an empty box still gives a value, an empty string, so callers can tell it from a
    // cancel.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return fileName();
}

void SaveDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // On every showing the whole name is selected, so typing replaces the proposal.
    m_name->setFocus();
    m_name->selectAll();
}

void SaveDialog::closeEvent(QCloseEvent *event)
{
    // The window's close button ends this dialog; the next use builds a new one.
    QDialog::closeEvent(event);
    // Deletion is deferred, so run() can still return after exec() ends. The dialog must be
    // allocated with new, and its pointer must not be kept after a close.
    deleteLater();
}

void SaveDialog::chooseDrive(const QString &root)
{
    // On failure the old folder stays open, so the drive list is put back to match it; on success
    // folderChanged() does the syncing.
    if (!m_folders->setPath(root).ok()) m_drives->setDriveOf(m_folders->path());
}

void SaveDialog::folderChanged(const QString &path)
{
    m_drives->setDriveOf(path);
    m_files->setPath(path);
    m_dirLabel->setText(path);
    // Overwrites anything typed: folder /art with default Logo.ANS proposes /art/Logo.ANS, subject
    // to proposal_case().
    m_name->setText(proposal_case(join_path(path, m_defaultName)));
}

void SaveDialog::fileSelected(const QString &name)
{
    m_name->setText(proposal_case(join_path(m_folders->path(), name)));
}

} // namespace kpx
