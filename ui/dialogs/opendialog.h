// SPDX-License-Identifier: MIT
// The open/import dialog (frmLoadBMP): browse volumes, folders and picture files, preview the
// selected file, delete it, choose the canvas background. It lives for the whole run; the
// chosen folder, file type, preview state and position carry over between uses.
#pragma once

#include "core/canvas/canvas.h"
#include "core/imaging/pictureloader.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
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
    // The path box: a folder opens, a file opens its folder and is selected there (under
    // "All pictures" when the chosen type hides it). Fails when neither. Enter in the box goes
    // there, and on a file presses OK.
    Status goToPath(const QString &path);

    // "Fit to canvas" (chkFitToCanvas): how pictures are put on the canvas.
    bool fitToCanvas() const;
    void setFitToCanvas(bool fit);
    Placement placement() const { return fitToCanvas() ? Placement::FitToArea : Placement::NaturalSize; }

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
    static constexpr int DialogHeight = 358;   // the buttons' row, then the path box and "Fit to canvas"

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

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
    QLineEdit *m_pathBox;
    QCheckBox *m_fit;
    QPushButton *m_previewButton;
    QLabel *m_picPreview;
    QLabel *m_imgPreview;      // the preview enlarged, or why the selected file shows none
    QString m_previewed;       // the file the preview shows (or explains), empty when clear
    QPointer<BackgroundDialog> m_background;
};

} // namespace kpx
