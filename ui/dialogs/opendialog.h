// The open/import dialog (frmLoadBMP): browse volumes, folders and picture files, preview the
// selected file, delete it, choose the canvas background. It lives for the whole run; the
// chosen folder, file type, preview state and position carry over between uses.
#pragma once

#include "core/canvas/canvas.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QPushButton;

namespace kpx {

class Cues;
class Document;
class BackgroundDialog;
class DriveList;
class FileList;
class FolderList;

class OpenDialog : public QDialog {
    Q_OBJECT
public:
    OpenDialog(Cues &cues, Document &document, QWidget *parent);

    // The folder the file list shows (the exports and the save dialog start there).
    QString folder() const;
    // Opens `folder` in the folder list (and so the file list).
    void setFolder(const QString &folder);
    // The selected file's name, and the full path of it; both empty when none is selected.
    QString selectedFile() const;
    QString selectedPath() const;

    // The preview state as the settings keep it: "1" open, anything else closed.
    QString previewTag() const { return m_previewTag; }
    void setPreviewTag(const QString &tag);
    bool previewOpen() const { return m_previewTag == QLatin1String("1"); }
    // The actual-size preview (picPreview), 80 x 48.
    QImage previewImage() const { return m_preview.image(); }

    // The background colour dialog, as the background button shows it (without its cue).
    void showBackgroundDialog();

    static constexpr int ExpandedWidth = 586;
    static constexpr int CollapsedWidth = 337;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void chooseType(int index);
    void chooseDrive(const QString &root);
    void folderChanged(const QString &path);
    void fileSelected();
    void togglePreview();
    void deleteSelected();
    void confirm();
    void backgroundChosen(QRgb color);
    void clearPreview();
    void refreshPreview();

    Cues &m_cues;
    Document &m_document;
    Canvas m_preview;
    QString m_previewTag = QStringLiteral("0");
    QHash<QString, QString> m_driveFolders; // the folder last open on each volume

    DriveList *m_drives;
    FolderList *m_folders;
    FileList *m_files;
    QComboBox *m_type;
    QPushButton *m_previewButton;
    QLabel *m_picPreview;
    QLabel *m_imgPreview;
    QPointer<BackgroundDialog> m_background;
};

} // namespace kpx
