// SPDX-License-Identifier: MIT
// The save dialog (frmSave): asks for the name of a file to write. It writes nothing itself:
// run() gives the name chosen with OK, or nothing after Cancel or the close button. Used by
// Save As and every export, each with its own caption, pattern and proposed name.
#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace kpx {

class Cues;
class DriveList;
class FileList;
class FolderList;

class SaveDialog : public QDialog {
    Q_OBJECT
public:
    SaveDialog(Cues &cues, QWidget *parent);

    // Shows the dialog (modal): the chosen name on OK, nothing when the user cancelled or closed
    // it.
    std::optional<QString> run();

    void setPattern(const QString &pattern);
    // The drive of `folder`, then the folder itself; a changed folder proposes a name.
    void setFolder(const QString &folder);
    QString folder() const;
    void setFileName(const QString &name);
    QString fileName() const;
    // The name proposed in each folder the user opens (FileTitle and the extension).
    void setDefaultName(const QString &name) { m_defaultName = name; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void chooseDrive(const QString &root);
    void folderChanged(const QString &path);
    void fileSelected(const QString &name);

    Cues &m_cues;
    QString m_defaultName;
    QLineEdit *m_name;
    QLabel *m_dirLabel;
    DriveList *m_drives;
    FolderList *m_folders;
    FileList *m_files;
};

} // namespace kpx
