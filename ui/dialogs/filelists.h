// SPDX-License-Identifier: MIT
// The three browsing lists of the file dialogs: the volumes ("drives"), the folder list (the
// folder's ancestors, then its subfolders) and the file list filtered by a name pattern.
#pragma once

#include "core/report/error.h"

#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QStringList>

namespace kpx {

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);

    // Re-reads the mounted volumes ("/" first), or shows the fixed list if one is set; the
    // user's home folder follows as the entry "Home".
    void refresh();
    // A fixed list of volume roots instead of the mounted volumes.
    void setVolumes(const QStringList &roots);
    // The chosen volume's root, with the platform's separators.
    QString drive() const;
    // Selects, without signalling, the volume that holds `path`.
    void setDriveOf(const QString &path);
    // The root of the volume that holds `path` (the longest listed root it starts with).
    QString driveOf(const QString &path) const;

signals:
    // The user chose an entry.
    void driveChosen(const QString &root);

private:
    QStringList m_fixed;
};

class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);

    // The open folder, with the platform's separators.
    QString path() const { return m_path; }
    // Opens `folder`; emits pathChanged when it differs from the open one. A folder that
    // cannot be listed is refused (ErrorKind::ListFolder) and the list stays as it was.
    Status setPath(const QString &folder);
    void refresh();

    // Type-ahead: the letters typed in quick succession pick the next folder whose name
    // starts with them (the names are indented by depth; the indent does not count).
    void keyboardSearch(const QString &search) override;

signals:
    void pathChanged(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openItem(QListWidgetItem *item);
    QString m_path;
    QString m_typed;
    qint64 m_typedAt = 0;
};

class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // Shows the files of `folder`; emits pathChanged when it differs. Nothing is selected.
    void setPath(const QString &folder);
    QString pattern() const { return m_pattern; }
    // Name patterns separated by ';', matched without regard to case; re-filters the list and
    // leaves nothing selected.
    void setPattern(const QString &pattern);
    // Re-reads the folder; nothing is selected afterwards.
    void refresh();
    // The selected file's name, empty when none is selected.
    QString fileName() const;
    // Selects the first file, if any (which signals fileSelected).
    void selectFirst();
    // Selects the file of that name; false when the list does not show it.
    bool selectFile(const QString &name);

signals:
    void pathChanged();
    void fileSelected(const QString &name);
    void fileDoubleClicked(const QString &name);

private:
    QString m_path;
    QString m_pattern = QStringLiteral("*.*");
};

} // namespace kpx
