// SPDX-License-Identifier: MIT
// The file commands of the main window's File menu: Open/Import, Save As, the six exports and
// the Console Preview. The main window calls the public operations from its menu and follows
// the signals; it keeps no file logic of its own.
//
// The canvas, file name and title they change are the document's, which the views and the
// colour check follow: an opened picture is received by the document.
//
//   FileCommands files(document, cues, mainWindow, openDialog, [&](const char *key) { return viewer(key); });
//   connect(&files, &FileCommands::saveEntryEnabled, mnuSave, &QAction::setEnabled);
#pragma once

#include "core/export/writers.h"
#include "core/report/error.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace kpx {

class Cues;
class Document;
class OpenDialog;
class PreviewWindow;
class SaveDialog;

class FileCommands : public QObject {
    Q_OBJECT
public:
    // The current command of a viewer setting ("ANSviewer", "PCBviewer", "BASviewer").
    using ViewerCommand = std::function<QString(const char *key)>;

    // The open dialog, which the application may create only when it is first asked for.
    using OpenDialogSource = std::function<OpenDialog &()>;

    // `parent` is the main window: the messages and the save dialog open over it. Without a
    // viewer source the default commands are used.
    FileCommands(Document &document, Cues &cues, QWidget *parent, OpenDialogSource openDialog,
                 ViewerCommand viewerCommand = {});

    void setViewerCommand(ViewerCommand viewerCommand);

    // Reduces the canvas to the console colours as Edit > Resample does (the dialog); true
    // when the picture was reduced, false when the user cancelled.
    using Reducer = std::function<bool()>;
    void setReducer(Reducer reduce) { m_reduce = std::move(reduce); }

    void openImport();                  // mnuOpen
    // Opens a picture file as Open/Import does (the dialog's "Fit to canvas" included): the
    // command line, a file dropped on the main window, the recent files. A file that cannot
    // be loaded is reported and leaves the canvas as it was. Returns whether it was opened.
    bool openFile(const QString &path);
    // The recent files entry `index`: a file that is gone is reported and taken off the list.
    void openRecent(int index);
    bool saveAs();                      // mnuSaveAs; true when the bitmap was written
    // The Export submenu. A picture with colours a console cannot show asks first whether to
    // reduce it (the reducer), export it as it is or cancel; a failed write shows the reason
    // and offers the save dialog again.
    void exportTo(ExportFormat format);
    void previewExport();               // mnuPreviewExport: any .ANS, .PCB or .BAS file
    // mnuExportProperties: the SAUCE texts of the picture and the switch for the record.
    void exportProperties();

    // The SAUCE settings of the settings file: whether the ANSi and PCBoard exports end with a
    // record, and the author and group a picture without its own takes.
    struct SauceSettings {
        bool on = false;
        QString author, group;
    };
    SauceSettings sauceSettings() const { return m_sauce; }
    void setSauceSettings(const SauceSettings &settings) { m_sauce = settings; }
    // What the next export of the picture carries: a record when the switch is on or the
    // picture came with one, the picture's texts (a picture without a record of its own
    // takes the author and group of the settings where it has none), today's date.
    ExportOptions exportOptions() const;

    // Shows a console-screen file in the Console Preview (one window, reused); a file that
    // cannot be read is reported and gives nullptr.
    PreviewWindow *showPreview(const QString &path);
    PreviewWindow *previewWindow() const;

    // The save dialog, created on first use; it is destroyed when the user closes its window.
    SaveDialog *saveDialog();

    // The last pictures opened, newest first, at most kRecentFiles.
    static constexpr int kRecentFiles = 5;
    QStringList recentFiles() const { return m_recent; }
    void setRecentFiles(const QStringList &files);

signals:
    void saveEntryEnabled(bool enabled);          // mnuSave
    void recentFilesChanged(const QStringList &files);

private:
    // Shows the save dialog for a command: the name chosen, nothing when the user cancelled.
    // The dialog opens in `folder`, else in the start folder. A name of a file that exists
    // is only given once the user agreed to replace it; No shows the dialog again.
    // `exporting`: an export, which asks its own question over the opened picture.
    std::optional<QString> askFileName(const QString &extension, const QString &caption, const QString &proposal,
                                       const QString &folder = {}, bool exporting = false);
    QString startFolder() const;
    QString exportProposal(const QString &extension) const;
    QString inWritableFolder(const QString &path) const;
    bool reduceFirstIfAsked();
    enum class WriteOutcome { Written, Stopped, Failed };
    WriteOutcome writeExport(const ExportFormatInfo &info, const QString &name);
    Status load(const QString &path);
    void remember(const QString &path);

    Document &m_document;
    Cues &m_cues;
    QWidget *m_parent;
    OpenDialogSource m_open;
    ViewerCommand m_viewerCommand;
    QPointer<SaveDialog> m_save;
    QStringList m_recent;
    QPointer<PreviewWindow> m_preview;
    QString m_openedPicture;   // the file the canvas was last loaded from
    QString m_lastExportFolder;
    Reducer m_reduce;
    SauceSettings m_sauce;
};

} // namespace kpx
