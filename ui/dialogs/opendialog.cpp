// SPDX-License-Identifier: MIT
#include "ui/dialogs/opendialog.h"
#include "ui/common/look.h"
#include "ui/common/shownpalette.h"

#include "ui/common/cues.h"
#include "ui/common/form.h"
#include "ui/common/helpwindow.h"
#include "core/canvas/document.h"
#include "ui/common/messages.h"
#include "ui/dialogs/backgrounddialog.h"
#include "ui/dialogs/filelists.h"
#include "core/imaging/paths.h"
#include "core/imaging/pictureloader.h"
#include "core/report/messages.h"
#include "ui/common/pictureload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace kpx {

namespace {

// One row of the type box: the text shown there, the ';'-separated name patterns given to the file
// list, and the window title while the type is chosen.
struct FileType {
    QString entry;
    QString pattern;
    QString caption;
};

// The picture formats Qt reads that get an entry of their own, in list order after the three
// Windows formats; the other formats of the machine's readers follow with a plain entry.
struct KnownFormat {
    const char *format;     // QImageReader's name
    const char *entry;
    const char *pattern;
    const char *caption;
};
// The order here is the order in the type box. An entry appears only if its format name is among
// the suffixes the readers report.
constexpr KnownFormat kKnownFormats[] = {
    {"png", "PNG - Portable Network Graphics", "*.PNG", "Select Portable Network Graphics [PNG] to Open"},
    {"jpeg", "JPEG - JPEG Photo", "*.JPG;*.JPEG;*.JPE;*.JFIF", "Select JPEG Photo [JPG] to Open"},
    {"gif", "GIF - Graphics Interchange Format", "*.GIF", "Select Graphics Interchange Format [GIF] to Open"},
    {"webp", "WebP - WebP Picture", "*.WEBP", "Select WebP Picture [WEBP] to Open"},
    {"tiff", "TIFF - Tagged Image File", "*.TIF;*.TIFF", "Select Tagged Image File [TIFF] to Open"},
    {"svg", "SVG - Scalable Vector Graphics", "*.SVG;*.SVGZ", "Select Scalable Vector Graphics [SVG] to Open"},
};
// Reader names already covered by an entry above.
const QStringList kCovered = {"bmp", "dib", "ico", "cur", "wmf", "png", "jpeg", "jpg", "jpe", "jfif",
                              "gif", "webp", "tiff", "tif", "svg", "svgz"};

// Builds the type list: the three Windows formats, the known formats this machine can read, a
// plain entry for each further one, then the console screens. "All pictures" is put in front at
// the end. The constructor and chooseType both call this and rely on getting the same order, since
// the box's index is used as an index into the list.
QList<FileType> file_types()
{
    QList<FileType> types = {
        {QStringLiteral("BMP - Windows BitMap"), QStringLiteral("*.BMP"), QStringLiteral("Select Windows Bitmap [BMP] to Open")},
        {QStringLiteral("ICO - Windows Icon"), QStringLiteral("*.ICO"), QStringLiteral("Select Windows Icon [ICO] to Open")},
        {QStringLiteral("WMF - Windows MetaFile"), QStringLiteral("*.WMF"), QStringLiteral("Select Windows MetaFile [WMF] to Open")},
    };
    const QStringList readable = readable_picture_suffixes();
    for (const KnownFormat &known : kKnownFormats)
        if (readable.contains(QLatin1String(known.format)))
            types.append({QString::fromLatin1(known.entry), QString::fromLatin1(known.pattern), QString::fromLatin1(known.caption)});
    for (const QString &format : readable) {
        // Without this, "jpg" would get a plain entry of its own beside the JPEG one, whose
        // pattern already includes it.
        if (kCovered.contains(format)) continue;
        // A reader for "tga", for example, gives "TGA - TGA Picture" with the pattern "*.TGA"; arg
        // fills both %1 in the caption.
        const QString upper = format.toUpper();
        types.append({upper + QStringLiteral(" - ") + upper + QStringLiteral(" Picture"), QStringLiteral("*.") + upper,
                      QStringLiteral("Select %1 Picture [%1] to Open").arg(upper)});
    }
    // The exports, opened back onto the canvas.
    types.append({QStringLiteral("ANS/PCB/BAS - Console Screen"), QStringLiteral("*.ANS;*.PCB;*.BAS"),
                  QStringLiteral("Select Console Screen [ANS, PCB, BAS] to Open")});
    // Joined before the combined entry is added, so it holds the patterns of all the others, the
    // console screens included. It must stay at index 0: the constructor and goToPath select it by
    // that number.
    QStringList all;
    for (const FileType &type : types) all << type.pattern;
    types.prepend({QStringLiteral("All pictures"), all.join(QLatin1Char(';')), QStringLiteral("Select a Picture to Open")});
    return types;
}

// These texts double as state, as togglePreview compares the button's text with the closed one.
// The caption given to cmdPreview in the constructor has to match it exactly, or the first click
// would close instead of open.
const QString kPreviewClosed = QStringLiteral("&Preview >>");
const QString kPreviewOpen = QStringLiteral("&Preview <<");

// OK is the default button, yet a click on another button does not make that one the default.
void make_default(QWidget *button) { static_cast<QPushButton *>(button)->setDefault(true); }

} // namespace

OpenDialog::OpenDialog(Cues &cues, Document &document, QWidget *parent)
    : QDialog(parent), m_cues(cues), m_document(document)
{
    setObjectName(QStringLiteral("frmLoadBMP"));
    setProperty("helpContextId", 6000);
    setWindowTitle(QStringLiteral("Open Image File:"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    Form form(this);
    m_drives = form.place(new DriveList(this), {Control::Made, "Drive1", "", {9, 4, 166, 21}});
    m_folders = form.place(new FolderList(this), {Control::Made, "Dir1", "", {8, 29, 168, 242}});
    m_files = form.place(new FileList(this), {Control::Made, "File1", "", {183, 12, 151, 236}});
    // These three are made by hand rather than by form.add, so their font is set here.
    for (QWidget *list : {static_cast<QWidget *>(m_drives), static_cast<QWidget *>(m_folders),
                          static_cast<QWidget *>(m_files)})
        list->setFont(dialog_font(true));
    form.add({
        {Control::List, "cboFileType", "", {183, 252, 151, 18}, Face::Small},
        {Control::Button, "cmdLoadBMP", "&OK", {105, 280, 55, 25}, Face::Small, 0, {}, make_default},
        {Control::Button, "cmdCancel", "&Cancel", {164, 280, 55, 25}, Face::Small},
        {Control::Button, "cmdHelp", "&Help", {222, 280, 55, 25}, Face::Small},
        {Control::Button, "cmdPreview", "&Preview >>", {280, 280, 55, 25}, Face::Small},
        {Control::Button, "cmdDelete", "&Delete selected file", {342, 12, 121, 21}, Face::Small},
        {Control::Button, "cmdBackground", "Select &Background Color...", {342, 36, 121, 21}, Face::Small},
        {Control::Label, "Label1", "4x Skewed Preview:", {342, 66, 101, 9}, Face::Small},
        // Also says why a file shows no preview.
        {Control::Label, "imgPreview", "", {342, 79, 234, 184}, Face::Inherit, WordWrap, Qt::AlignCenter},
        {Control::Label, "Label2", "Image Preview: [actual size]", {474, 8, 101, 9}, Face::Small},
        {Control::Picture, "picPreview", "", {483, 24, Canvas::Width, Canvas::Height}},
    });
    m_type = form.get<QComboBox>("cboFileType");
    m_previewButton = form.get<QPushButton>("cmdPreview");
    m_imgPreview = form.get<QLabel>("imgPreview");
    m_picPreview = form.get<QLabel>("picPreview");

    // The preview starts with the document's background, so a picture is shown against the colour
    // it would have on the canvas.
    m_preview.setBackgroundColor(document.canvas().backgroundColor());
    refreshPreview();

    // Filled before the signal is connected: the first addItem already changes the current index.
    // The first type is then applied by the direct call to chooseType, which needs m_files to
    // exist.
    for (const FileType &type : file_types()) m_type->addItem(type.entry);
    connect(m_type, &QComboBox::currentIndexChanged, this, &OpenDialog::chooseType);
    chooseType(0);

    form.add({
        {Control::TextBox, "txtPath", "", {8, 310, 327, 20}, Face::Small},
        {Control::Check, "chkFitToCanvas", "Fit to canvas", {8, 334, 160, 18}, Face::Small, Ticked},
    });
    m_pathBox = form.get<QLineEdit>("txtPath");
    m_pathBox->setPlaceholderText(QStringLiteral("Type or paste a folder or file, then Enter"));
    // Lets eventFilter catch Enter before the dialog takes it as a press of OK.
    m_pathBox->installEventFilter(this);
    m_fit = form.get<QCheckBox>("chkFitToCanvas");
    // The placement depends on this box, so toggling it loads the preview again.
    connect(m_fit, &QCheckBox::toggled, this, &OpenDialog::fileSelected);

    // The lists are brought to the same folder by hand before their signals are connected. From
    // then on a folder change spreads through folderChanged.
    m_drives->refresh();
    m_drives->setDriveOf(m_folders->path());
    m_driveFolders.insert(m_drives->driveOf(m_folders->path()), m_folders->path());
    m_files->setPath(m_folders->path());
    m_pathBox->setText(m_folders->path());
    connect(m_drives, &DriveList::driveChosen, this, &OpenDialog::chooseDrive);
    connect(m_folders, &FolderList::pathChanged, this, &OpenDialog::folderChanged);
    // A new folder selects its first file, which in turn raises fileSelected.
    connect(m_files, &FileList::pathChanged, m_files, &FileList::selectFirst);
    connect(m_files, &FileList::fileSelected, this, &OpenDialog::fileSelected);
    connect(m_files, &FileList::fileDoubleClicked, this, &OpenDialog::confirm);
    connect(form.get<QPushButton>("cmdLoadBMP"), &QPushButton::clicked, this, &OpenDialog::confirm);
    connect(form.get<QPushButton>("cmdCancel"), &QPushButton::clicked, this, &QDialog::reject);
    connect(form.get<QPushButton>("cmdHelp"), &QPushButton::clicked, this, [this] { press_help_key(this); });
    connect(m_previewButton, &QPushButton::clicked, this, &OpenDialog::togglePreview);
    connect(form.get<QPushButton>("cmdDelete"), &QPushButton::clicked, this, &OpenDialog::deleteSelected);
    connect(form.get<QPushButton>("cmdBackground"), &QPushButton::clicked, this, [this] {
        m_cues.play(Cue::BackgroundButton);
        showBackgroundDialog();
    });

    setFixedSize(CollapsedWidth, DialogHeight);
    // The position is an offset from the parent's, so without a parent the placement is left
    // alone.
    if (parent) place_window(this, parent->pos() + twips(80, 260, 0, 0).topLeft());
}

QString OpenDialog::folder() const { return m_files->path(); }

// Goes through the folder list, whose pathChanged then updates drives, files and path box. A
// folder that cannot be listed is refused there, and the dialog stays where it was without a
// message.
void OpenDialog::setFolder(const QString &folder) { m_folders->setPath(folder); }

QString OpenDialog::selectedFile() const { return m_files->fileName(); }

QString OpenDialog::selectedPath() const
{
    const QString name = selectedFile();
    // An empty result means that no file is selected; joining an empty name would give the folder
    // instead.
    return name.isEmpty() ? QString() : join_path(m_files->path(), name);
}

namespace {

// What the path box names: "~" is the home folder, a file:// address its local file.
QString expanded_path(const QString &typed)
{
    QString path = typed.trimmed();
    // Replaces just the "~", so "~/art" becomes the home folder followed by "/art". A form such as
    // "~name" is left as typed.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (path.startsWith(QLatin1String("file://"))) path = QUrl(path).toLocalFile();
    return path;
}

} // namespace

// Opens a folder, or opens a file's folder and selects the file. Relative input counts from the
// folder now shown, while an absolute path is used unchanged. Errors are returned and not shown,
// so the caller decides how to report them.
Status OpenDialog::goToPath(const QString &typed)
{
    const QString path = expanded_path(typed);
    const QFileInfo info(QDir(folder()).absoluteFilePath(path));
    // The empty test is needed on its own: an empty name resolves to the current folder, which
    // exists.
    if (path.isEmpty() || !info.exists()) return Error{ErrorKind::PathNotFound, path, {}};
    if (info.isDir()) return m_folders->setPath(info.absoluteFilePath());
    // The folder comes first, as selectFile searches only the files listed at that moment.
    if (const Status opened = m_folders->setPath(info.absolutePath()); !opened.ok()) return opened;
    if (!m_files->selectFile(info.fileName())) {
        // The file may be hidden by the chosen type, so the widest one is tried. The change runs
        // chooseType at once, and the list is filtered again before the second attempt. A file
        // such as "notes.txt" that no pattern matches fails here too, and the type stays at "All
        // pictures".
        m_type->setCurrentIndex(0);   // "All pictures"
        if (!m_files->selectFile(info.fileName())) return Error{ErrorKind::NotAPicture, info.fileName(), {}};
    }
    fileSelected();   // also when it was selected already: the preview shows it
    return {};
}

bool OpenDialog::fitToCanvas() const { return m_fit->isChecked(); }

void OpenDialog::setFitToCanvas(bool fit) { m_fit->setChecked(fit); }

bool OpenDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the path box goes to the path; it does not press OK.
    if (watched == m_pathBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A folder opens; a file is opened as OK opens it.
            const QString path = expanded_path(m_pathBox->text());
            // Worked out before goToPath, which changes folder(). Typing "sub/a.png" in "/art"
            // moves to "/art/sub", and the same text would then resolve to "/art/sub/sub/a.png".
            const bool file = !path.isEmpty() && QFileInfo(QDir(folder()).absoluteFilePath(path)).isFile();
            const Status went = goToPath(m_pathBox->text());
            if (!went.ok()) show_error(this, went.error());
            else if (file && !selectedFile().isEmpty()) confirm();
            // Consumes the key on success and on failure alike, so the default button is not
            // pressed as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Stores the tag, then brings the button's text and the window's width in line with previewOpen().
// Both belong together, since togglePreview reads the state back from the text.
void OpenDialog::setPreviewTag(const QString &tag)
{
    m_previewTag = tag;
    m_previewButton->setText(previewOpen() ? kPreviewOpen : kPreviewClosed);
    setFixedWidth(previewOpen() ? ExpandedWidth : CollapsedWidth);
}

void OpenDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Volumes, folders and files may have changed while the dialog was hidden, so everything is
    // read again. The refreshes do not signal; selectFirst does, and so each showing starts on the
    // first file.
    m_drives->refresh();
    m_drives->setDriveOf(m_folders->path());
    m_folders->refresh();
    m_files->refresh();
    m_files->selectFirst();
}

void OpenDialog::chooseType(int index)
{
    // Built once and kept. Its indexes match the box because both come from file_types().
    static const QList<FileType> types = file_types();
    // A combo box reports -1 when it has no current entry.
    if (index < 0 || index >= types.size()) return;
    m_files->setPattern(types[index].pattern);
    setWindowTitle(types[index].caption);
    // A preview of a file the new type no longer lists goes with it.
    if (!m_previewed.isEmpty() && m_files->findItems(m_previewed, Qt::MatchFixedString | Qt::MatchCaseSensitive).isEmpty())
        clearPreview();
}

void OpenDialog::chooseDrive(const QString &root)
{
    // A volume opens at the folder last open on it during this run, else at its root; Home
    // opens the home folder itself.
    const QString remembered = root == QDir::toNativeSeparators(QDir::homePath()) ? QString() : m_driveFolders.value(root);
    // The remembered folder may have been deleted or become unreadable since; then the root is
    // opened instead.
    const QString target = !remembered.isEmpty() && folder_readable(remembered).ok() ? remembered : root;
    const Status opened = m_folders->setPath(target);
    if (opened.ok()) return;
    show_error(this, opened.error());
    // The box already shows the entry the user picked, so it is set back to the volume of the
    // folder that is still open.
    m_drives->setDriveOf(m_folders->path());
}

void OpenDialog::folderChanged(const QString &path)
{
    m_drives->setDriveOf(path);
    // Replaces the volume's former entry, so chooseDrive finds the latest folder. The key comes
    // from driveOf, which means a folder below home is filed under home and not under "/".
    m_driveFolders.insert(m_drives->driveOf(path), path);
    m_files->setPath(path);
    m_pathBox->setText(path);
    clearPreview();
}

void OpenDialog::fileSelected()
{
    // With the preview closed, moving through the list loads no pictures.
    if (!previewOpen()) return;
    // What the canvas will get; for a file that cannot be read, an empty preview and why.
    const LoadedPicture picture = load_picture_file(this, selectedPath(), placement());
    if (!picture.ok()) {
        // Has to come before the two lines below: it empties m_previewed and redraws both labels,
        // which would wipe out the name and the message.
        clearPreview();
        m_previewed = selectedFile();
        m_imgPreview->setText(selectedFile() + QStringLiteral("\n\n") + picture.reason());
        return;
    }
    m_preview.setBasePicture(picture.value());
    refreshPreview();
    m_previewed = selectedFile();
}

void OpenDialog::togglePreview()
{
    if (m_previewButton->text() == kPreviewClosed) {
        setPreviewTag(QStringLiteral("1"));
    } else {
        setPreviewTag(QStringLiteral("0"));
        clearPreview();
    }
}

void OpenDialog::deleteSelected()
{
    if (selectedFile().isEmpty()) {
        show_message(this, QString::fromLatin1(kNoFileSelected));
        return;
    }
    // Taken once, so that the question, the deletion and the message afterwards all name the same
    // file.
    const QString path = selectedPath();
    if (!ask_yes_no(this, breakable_text(path + QStringLiteral(" will be deleted.  You sure?")))) return;
    QFile file(path);
    // Removes the file for good; it does not go to a trash folder.
    if (file.remove())
        show_message(this, path + QStringLiteral(" deleted."));
    else
        show_error(this, Error{ErrorKind::DeleteFile, path, file.errorString()});
    // Runs after a failure too, so the list shows what is really on disk. Nothing is selected
    // afterwards.
    m_files->refresh();
}

void OpenDialog::confirm()
{
    // Shared by the OK button, a double click on a file and Enter on a file in the path box, so
    // all three sound and close alike.
    m_cues.play(Cue::LoadPicture);
    accept();
}

void OpenDialog::showBackgroundDialog()
{
    // Created on first use and then reused, which also keeps the signal connected just once. The
    // dialog is its parent and deletes it.
    if (!m_background) {
        m_background = new BackgroundDialog(m_cues, m_document, this);
        connect(m_background, &BackgroundDialog::backgroundChanged, this, &OpenDialog::backgroundChosen);
    }
    m_background->exec();
}

void OpenDialog::backgroundChosen(QRgb color)
{
    // Changes the preview's own canvas; the picture already on it is drawn again over the new
    // colour.
    m_preview.setBackgroundColor(color);
    refreshPreview();
}

// Removes the picture but keeps the background colour. The redraw also replaces a message left in
// imgPreview by a file that could not be read.
void OpenDialog::clearPreview()
{
    m_preview.clearBasePicture();
    m_previewed.clear();
    refreshPreview();
}

void OpenDialog::refreshPreview()
{
    const QPixmap pixmap = QPixmap::fromImage(shown(m_preview.image()));   // a console screen in the shown palette
    show_picture(m_picPreview, pixmap, PictureKind::Pixels);
    // Stretched to the label without keeping the proportions, and without smoothing, so that
    // single pixels stay sharp.
    show_picture(m_imgPreview, pixmap.scaled(m_imgPreview->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation), PictureKind::Pixels);
}

} // namespace kpx
