// The save dialog (frmSave): asks for the name of a file to write. It writes nothing itself:
// OK sets the shared DialogResult to 0 and hides it; Cancel leaves the caller's 1. Used by Save
// As and every export, each with its own caption, pattern and proposed name.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace kpx {

struct AppState;
class DriveList;
class FileList;
class FolderList;

class SaveDialog : public QDialog {
    Q_OBJECT
public:
    SaveDialog(AppState &state, QWidget *parent);

    void setPattern(const QString &pattern);
    // The drive of `folder`, then the folder itself; a changed folder proposes a name.
    void setFolder(const QString &folder);
    QString folder() const;
    void setFileName(const QString &name);
    QString fileName() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void chooseDrive(const QString &root);
    void folderChanged(const QString &path);
    void fileSelected(const QString &name);

    AppState &m_state;
    QLineEdit *m_name;
    QLabel *m_dirLabel;
    DriveList *m_drives;
    FolderList *m_folders;
    FileList *m_files;
};

} // namespace kpx
