// SPDX-License-Identifier: MIT
#include "ui/export/filecommands.h"

#include "core/canvas/document.h"
#include "ui/common/cues.h"
#include "ui/common/messages.h"
#include "core/export/colorcheck.h"
#include "core/export/savefile.h"
#include "core/export/viewer.h"
#include "ui/dialogs/opendialog.h"
#include "core/imaging/paths.h"
#include "core/imaging/pictureloader.h"
#include "core/report/messages.h"
#include "ui/common/pictureload.h"
#include "ui/dialogs/exportpropertiesdialog.h"
#include "ui/dialogs/savedialog.h"
#include "core/console/loaders.h"
#include "ui/export/previewwindow.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>

#include <unistd.h>

namespace kpx {

namespace {

QString caption_for(const QString &file) { return QStringLiteral("KPX [") + file + QLatin1Char(']'); }


// A folder a new file can be made in.
bool folder_writable(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

} // namespace

FileCommands::FileCommands(Document &document, Cues &cues, QWidget *parent, OpenDialogSource openDialog,
                           ViewerCommand viewerCommand)
    : QObject(parent), m_document(document), m_cues(cues), m_parent(parent), m_open(std::move(openDialog))
{
    setViewerCommand(std::move(viewerCommand));
}

void FileCommands::setViewerCommand(ViewerCommand viewerCommand)
{
    m_viewerCommand = viewerCommand ? std::move(viewerCommand) : ViewerCommand(default_viewer_command);
}

SaveDialog *FileCommands::saveDialog()
{
    if (!m_save) m_save = new SaveDialog(m_cues, m_parent);
    return m_save;
}

QString FileCommands::startFolder() const { return m_open().folder(); }

// ---------------------------------------------------------------------------------------------
// Open/Import

// Loads a picture file onto the canvas.
Status FileCommands::load(const QString &path)
{
    if (path.isEmpty()) return Error{ErrorKind::OpenPicture, {}, QString::fromLatin1(kNoFileSelected)};
    const QString name = QFileInfo(path).fileName();
    const LoadedPicture picture = load_picture_file(m_parent, path, m_open().placement());
    if (!picture.ok()) return picture.error();

    m_document.receive([&](Canvas &c) { c.setBasePicture(picture.value()); });
    m_openedPicture = path;
    // A screen's SAUCE record names the picture in its next export too.
    const auto kind = console::file_kind_for(path);
    const auto record = kind && *kind != console::FileKind::Basic ? console::read_sauce_file(path) : std::nullopt;
    m_document.setSauceTags(record ? record->tags : console::SauceTags{});
    m_document.setKeepsSauce(record.has_value());
    const QString file = proposal_case(path.trimmed());
    m_document.setFileName(file);
    if (extension_of(file).compare(QLatin1String("ICO"), Qt::CaseInsensitive) == 0) {
        m_document.setTitle(caption_for(file) + QStringLiteral(" -Not Saved"));
    } else {
        m_document.setTitle(caption_for(file));
        emit saveEntryEnabled(true);
    }
    m_document.setFileTitle(name.left(std::max<qsizetype>(0, name.size() - 4)));
    m_document.markSaved();
    remember(path);
    return {};
}

void FileCommands::openImport()
{
    // A file that cannot be loaded is reported and the dialog comes back for another choice.
    while (m_open().exec() == QDialog::Accepted) {
        const QString path = m_open().selectedPath();
        const Status loaded = load(path);
        if (loaded.ok()) return;
        show_error(m_parent, loaded.error());
    }
    m_document.receive({});   // the canvas keeps its picture, whose colours are checked again
}

bool FileCommands::openFile(const QString &path)
{
    const QString absolute = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    const Status loaded = load(absolute);
    if (loaded.ok()) {
        m_open().setFolder(QFileInfo(absolute).absolutePath());
        return true;
    }
    show_error(m_parent, loaded.error());
    m_document.receive({});   // the canvas keeps its picture, whose colours are checked again
    return false;
}

void FileCommands::openRecent(int index)
{
    if (index < 0 || index >= m_recent.size()) return;
    const QString path = m_recent[index];
    if (!QFileInfo(path).isFile()) {
        m_recent.removeAt(index);
        emit recentFilesChanged(m_recent);
        show_message(m_parent, path + QStringLiteral(" is no longer there; it is taken off the list."));
        return;
    }
    openFile(path);
}

void FileCommands::setRecentFiles(const QStringList &files)
{
    m_recent.clear();
    for (const QString &file : files)
        if (!file.trimmed().isEmpty() && !m_recent.contains(file) && m_recent.size() < kRecentFiles) m_recent << file;
    emit recentFilesChanged(m_recent);
}

void FileCommands::remember(const QString &path)
{
    const QString absolute = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    QStringList files = m_recent;
    files.removeAll(absolute);
    files.prepend(absolute);
    setRecentFiles(files);
}

// ---------------------------------------------------------------------------------------------
// The save dialog protocol shared by Save As and the exports.

std::optional<QString> FileCommands::askFileName(const QString &extension, const QString &caption,
                                                 const QString &proposal, const QString &folder, bool exporting)
{
    QString name = proposal, in = folder.isEmpty() ? startFolder() : folder;
    for (;;) {
        SaveDialog *dialog = saveDialog();
        dialog->setDefaultName(m_document.fileTitle() + extension);
        dialog->setPattern(QLatin1Char('*') + extension);
        dialog->setFolder(in);
        dialog->setWindowTitle(caption);
        dialog->setFileName(name);
        const std::optional<QString> chosen = dialog->run();
        // Only a file is replaced: a folder or a device is written to (or fails) as it is, and
        // an export over the opened picture asks its own question.
        if (!chosen || chosen->isEmpty() || !QFileInfo(*chosen).isFile()
            || (exporting && !m_openedPicture.isEmpty() && same_file(*chosen, m_openedPicture)))
            return chosen;
        switch (ask_replace(m_parent, *chosen)) {
        case ReplaceChoice::Replace:
            return chosen;
        case ReplaceChoice::ChooseAgain:
            name = *chosen;
            in = QFileInfo(*chosen).absolutePath();
            continue;
        case ReplaceChoice::Cancel:
            return std::nullopt;
        }
    }
}

bool FileCommands::saveAs()
{
    const QString extension = QStringLiteral(".BMP");
    QString proposal;
    if (m_document.fileName().isEmpty()) {
        proposal = proposal_case(with_separator(startFolder())) + m_document.fileTitle() + extension;
    } else {
        if (extension_of(m_document.fileName()) != QLatin1String("BMP"))
            m_document.setFileName(with_extension(m_document.fileName(), QStringLiteral("BMP")));
        proposal = m_document.fileName();
    }
    const QString name = askFileName(extension, QStringLiteral("Save BitMap As"), proposal).value_or(QString());
    if (name.isEmpty()) return false;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const Status written = m_document.canvas().copy().save(&buffer, "BMP")
                               ? save_bytes(name, bytes)
                               : Status(Error{ErrorKind::WriteFile, name, QStringLiteral("the bitmap cannot be made")});
    if (!written.ok()) {
        show_error(m_parent, written.error());
        return false;
    }
    m_document.setFileName(name);
    m_document.setTitle(caption_for(name));
    m_document.markSaved();
    emit saveEntryEnabled(false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Exports

// Where an export is proposed: the current file with the export's extension, else the start
// folder and the file title.
QString FileCommands::exportProposal(const QString &extension) const
{
    return inWritableFolder(m_document.fileName().isEmpty()
                                ? proposal_case(with_separator(startFolder())) + m_document.fileTitle() + extension
                                : with_extension(m_document.fileName(), extension.mid(1)));
}

// `path`, or its name in the last folder exported to (else the home folder) when its own
// folder cannot be written (a picture opened from a system folder).
QString FileCommands::inWritableFolder(const QString &path) const
{
    if (folder_writable(QFileInfo(path).absolutePath())) return path;
    const QString folder = folder_writable(m_lastExportFolder) ? m_lastExportFolder : QDir::homePath();
    return proposal_case(with_separator(QDir::toNativeSeparators(folder))) + QFileInfo(path).fileName();
}

// Before an export of a picture with colours a console cannot show: reduce it first (the
// Resample dialog, then the export goes on with the result), export it as it is, or cancel.
// False when nothing is to be exported.
bool FileCommands::reduceFirstIfAsked()
{
    const int foreign = foreign_pixel_count(m_document.canvas());
    if (foreign == 0) return true;
    switch (ask_reduce_first(m_parent, foreign)) {
    case ReduceChoice::Resample:
        return m_reduce && m_reduce();
    case ReduceChoice::ExportAsIs:
        return true;
    case ReduceChoice::Cancel:
        break;
    }
    return false;
}

void FileCommands::exportTo(ExportFormat format)
{
    const ExportFormatInfo &info = export_format_info(format);
    const QString extension = QString::fromLatin1(info.extension);
    if (!reduceFirstIfAsked()) return;

    QString proposal = exportProposal(extension);
    for (;;) {
        const std::optional<QString> chosen = askFileName(extension, QString::fromLatin1(info.dialogCaption), proposal,
                                                          QFileInfo(proposal).absolutePath(), true);
        if (!chosen) return;
        const QString name = *chosen;
        if (name.isEmpty()) {
            if (info.emptyNameMessage) show_message(m_parent, QString::fromLatin1(info.emptyNameMessage));
            return;
        }
        switch (writeExport(info, name)) {
        case WriteOutcome::Written:
        case WriteOutcome::Stopped:
            return;
        case WriteOutcome::Failed:
            // The reason is shown; the save dialog comes back for another name or folder.
            proposal = inWritableFolder(name);
            continue;
        }
    }
}

// Writes the export to `name` and follows it up: the downgrade warning, then the viewer or the
// Console Preview.
FileCommands::WriteOutcome FileCommands::writeExport(const ExportFormatInfo &info, const QString &name)
{
    // An export never replaces the opened picture unasked (the name, or a link to it).
    if (!m_openedPicture.isEmpty() && same_file(name, m_openedPicture)
        && !ask_yes_no(m_parent, QStringLiteral("%1 is the picture you opened. Replace it with the export?").arg(name),
                       QMessageBox::No))
        return WriteOutcome::Stopped;

    const ExportResult result = export_file(info.format, m_document.canvas(), exportOptions());
    if (result.invalidColor) {
        // Nothing is written: a file already under that name stays as it was.
        show_message(m_parent, QStringLiteral("Invalid Color.\n\nPixel %1,%2 is not one of the 16 console colours; "
                                              "%3 was not written.")
                                   .arg(result.invalidAt.x()).arg(result.invalidAt.y()).arg(name));
        return WriteOutcome::Stopped;
    }
    if (const Status written = save_bytes(name, result.bytes); !written.ok()) {
        show_error(m_parent, written.error(), QStringLiteral("Choose another name or folder."));
        return WriteOutcome::Failed;
    }
    // An export is not a save: the picture itself is only kept by Save As, so the changes
    // still count as unsaved.
    m_document.setFileName(name);
    m_lastExportFolder = QFileInfo(name).absolutePath();

    QCoreApplication::processEvents();
    if (info.reportsDowngrades && result.downgrades > 0)
        show_message(m_parent, downgrade_warning(result.downgrades, DowngradeWarning::Export));
    // The Console Preview stands in for a viewer that is not set or is a DOS program not here.
    const QString viewer = m_viewerCommand(info.viewerKey);
    if (use_built_in_viewer(viewer)) {
        if (PreviewWindow *preview = showPreview(name)) preview->compareWith(m_document.canvas(), info.paired);
    } else if (!launch_viewer(viewer, name)) {
        show_message(m_parent, QString::fromLatin1(kViewerNotFound));
    }
    return WriteOutcome::Written;
}

ExportOptions FileCommands::exportOptions() const
{
    ExportOptions options;
    options.sauce = m_sauce.on || m_document.keepsSauce();
    options.tags = m_document.sauceTags();
    if (!m_document.keepsSauce()) {
        if (options.tags.author.isEmpty()) options.tags.author = m_sauce.author;
        if (options.tags.group.isEmpty()) options.tags.group = m_sauce.group;
    }
    options.date = console::sauce_date_today();
    return options;
}

void FileCommands::exportProperties()
{
    const ExportOptions now = exportOptions();
    const ExportProperties shown{now.tags, now.sauce};
    ExportPropertiesDialog dialog(m_cues, m_parent);
    const std::optional<ExportProperties> chosen = dialog.run(shown);
    if (!chosen) return;
    m_document.setSauceTags(chosen->tags);
    // The author and group go on to the pictures that have none of their own.
    m_sauce.author = chosen->tags.author;
    m_sauce.group = chosen->tags.group;
    // The switch changes only when it was switched: a picture that came with a record
    // shows it on without turning it on for every picture.
    if (chosen->sauce != shown.sauce) {
        m_sauce.on = chosen->sauce;
        m_document.setKeepsSauce(chosen->sauce && m_document.keepsSauce());
    }
}

// ---------------------------------------------------------------------------------------------
// Console Preview

PreviewWindow *FileCommands::previewWindow() const { return m_preview; }

PreviewWindow *FileCommands::showPreview(const QString &path)
{
    if (!m_preview) m_preview = new PreviewWindow(m_parent);
    if (const Status opened = m_preview->openFile(path); !opened.ok()) {
        show_error(m_parent, opened.error());
        return nullptr;
    }
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
    return m_preview;
}

void FileCommands::previewExport()
{
    const QString path = QFileDialog::getOpenFileName(
        m_parent, QStringLiteral("Preview Export"), startFolder(),
        QStringLiteral("Console screens (*.ANS *.PCB *.BAS *.ans *.pcb *.bas);;All files (*)"), nullptr,
        QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) showPreview(path);
}

} // namespace kpx
