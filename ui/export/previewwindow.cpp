// SPDX-License-Identifier: MIT
#include "ui/export/previewwindow.h"

#include "core/canvas/canvas.h"
#include "core/console/canvasmatch.h"
#include "core/console/consolefont.h"
#include "core/console/loaders.h"
#include "ui/common/helpwindow.h"
#include "ui/common/look.h"
#include "ui/common/pictureload.h"
#include "ui/common/shownpalette.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kpx {

// Reads a console screen file in the background, renders it at a zoom of 1 to 4 and shows it in a
// scrolling window with a line of facts about it. A file passes from read_screen_file through
// openFile into the members, from which showScreen draws the picture and info builds the text. The
// zoom box and setZoom lead back to showScreen, which may lower the zoom for a large screen. The
// downgrade count is known only after compareWith, which has to follow openFile because each newly
// opened file resets it.
PreviewWindow::PreviewWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmPreview"));
    setProperty("helpContextId", HelpContext);
    setWindowTitle(QStringLiteral("Console Preview"));
    setFont(dialog_font());

    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("imgScreen"));
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("picScreen"));
    m_scroll->setWidget(m_picture);
    // The label keeps the size showScreen gives it, so a picture larger than the view scrolls
    // instead of being squeezed.
    m_scroll->setWidgetResizable(false);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto *zoomLabel = new QLabel(QStringLiteral("&Zoom:"));
    m_zoomBox = new QComboBox;
    m_zoomBox->setObjectName(QStringLiteral("cboZoom"));
    for (int z = 1; z <= 4; ++z) m_zoomBox->addItem(QStringLiteral("%1x").arg(z), z);
    zoomLabel->setBuddy(m_zoomBox);
    // Connected after the items are added, because the first item moves the index from -1 to 0 and
    // would already call setZoom. Index 0 stands for 1x, index 3 for 4x.
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this, [this](int i) { setZoom(i + 1); });

    m_info = new QLabel;
    // The line can hold title, author and group texts taken from the file, which must not be read
    // as markup.
    m_info->setTextFormat(Qt::PlainText);
    m_info->setObjectName(QStringLiteral("lblInfo"));
    auto *help = new QPushButton(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("cmdHelp"));
    connect(help, &QPushButton::clicked, this, [] { send_help_key(); });
    auto *close = new QPushButton(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto *bar = new QHBoxLayout;
    bar->addWidget(zoomLabel);
    bar->addWidget(m_zoomBox);
    bar->addSpacing(12);
    bar->addWidget(m_info, 1);
    bar->addWidget(help);
    bar->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(bar);
    showInfo();
}

void PreviewWindow::keyPressEvent(QKeyEvent *e)
{
    // Escape closes the window, as it closes the dialogs.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) close();
    else QWidget::keyPressEvent(e);
}

namespace {

// What the background read hands back to openFile. The screen is to be used only when failure is
// empty and cancelled is false.
struct ReadScreen {
    console::Screen screen;
    qint64 size = 0;
    QString failure;        // why the file cannot be shown
    bool cancelled = false;
    std::optional<console::SauceRecord> sauce;
};

// The file's screen, read as the picture loader reads one: off the window's thread, within
// its size and time limits, stopped by `cancel`.
ReadScreen read_screen_file(const QString &path, const std::atomic<bool> *cancel)
{
    ReadScreen out;
    // Opened without waiting, so that a FIFO or a device under the name cannot hold up the
    // program, and read only when it is a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.failure = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.failure = S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
        return out;
    }
    QFile f;
    // From here the QFile owns the descriptor and closes it on every return; only when this open
    // fails must it be closed by hand.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        out.failure = f.errorString();
        return out;
    }
    const QString tooLarge = QStringLiteral("the file is too large to be a console screen");
    if (f.size() > console::kMaxConsoleFileSize) {
        out.failure = tooLarge;
        return out;
    }
    // One byte more than the limit is asked for, so a file that grew after the size check is
    // noticed rather than cut off silently.
    const QByteArray bytes = f.read(console::kMaxConsoleFileSize + 1);
    if (f.error() != QFileDevice::NoError) out.failure = f.errorString();
    else if (bytes.size() > console::kMaxConsoleFileSize) out.failure = tooLarge;
    if (!out.failure.isEmpty()) return out;
    // A name whose kind is not recognised is read as ANSI.
    console::ConsoleRead read =
        console::read_console_file(bytes, console::file_kind_for(path).value_or(console::FileKind::Ansi), cancel);
    out.size = bytes.size();
    out.screen = std::move(read.screen);
    out.sauce = console::read_sauce(bytes);
    out.cancelled = read.stop == console::ReadStop::Cancelled;
    if (read.stop == console::ReadStop::TooSlow)
        out.failure = QStringLiteral("it takes too long to read (over %1 seconds)").arg(console::kConsoleReadCpuMs / 1000);
    return out;
}

} // namespace

// Replaces the shown screen only after the read has succeeded: both error returns come before any
// member changes, so a cancelled or failed open leaves the earlier screen, title and count in
// place.
Status PreviewWindow::openFile(const QString &path)
{
    ReadScreen read;
    run_in_background(this, QFileInfo(path).fileName(),
                      [&](const std::atomic<bool> *cancel) { read = read_screen_file(path, cancel); });
    if (read.cancelled) return Error{ErrorKind::Cancelled, path, QString::fromLatin1(kLoadCancelled)};
    if (!read.failure.isEmpty()) return Error{ErrorKind::ShowScreen, path, read.failure};

    m_path = path;
    m_size = read.size;
    // -1 means not compared yet; the count of the previous file does not apply to this one.
    m_downgrades = -1;
    // Set before showScreen, which takes the cell height from the record's font.
    m_sauce = std::move(read.sauce);
    m_screen = std::move(read.screen);
    setWindowTitle(QStringLiteral("Console Preview - ") + QFileInfo(path).fileName());
    showScreen();
    showInfo();
    return {};
}

void PreviewWindow::compareWith(const Canvas &canvas, bool paired)
{
    m_downgrades = console::count_differing_cells(m_screen, canvas, paired);
    showInfo();
}

void PreviewWindow::setZoom(int zoom)
{
    zoom = std::clamp(zoom, 1, 4);
    if (zoom == m_zoom) return;
    // Stored before the box is changed: the box's signal calls setZoom again, and that call
    // returns at the equality test above.
    m_zoom = zoom;
    m_zoomBox->setCurrentIndex(zoom - 1);
    showScreen();
}

void PreviewWindow::showScreen()
{
    // A very long file would need a picture of hundreds of megabytes at 4x: its zoom stops
    // where the picture would pass kMaxPicturePixels.
    const qint64 pixels = qint64(m_screen.columns()) * console::kCellWidth * std::max(1, m_screen.lines()) * cellHeight();
    while (m_zoom > 1 && pixels * m_zoom * m_zoom > kMaxPicturePixels) --m_zoom;
    if (m_zoomBox->currentIndex() != m_zoom - 1) {
        // The box only follows the lowered zoom here; its signal is held back so that it does not
        // call setZoom.
        const QSignalBlocker blocker(m_zoomBox);
        m_zoomBox->setCurrentIndex(m_zoom - 1);
    }
    const QImage picture = shown(console::render_screen(m_screen, console::Font::system(), m_zoom, cellHeight()));
    // Above 100 % the screen's pixels become blocks of device pixels, where that stays within
    // the limit (else the label scales it).
    const qreal r = m_picture->devicePixelRatioF();
    // The device pixel ratio counts squared as well: zoom 2 at ratio 2 makes 16 times the pixels
    // of 1x.
    if (double(pixels) * m_zoom * m_zoom * r * r <= double(kMaxPicturePixels))
        show_picture(m_picture, QPixmap::fromImage(picture), PictureKind::Pixels);
    else
        m_picture->setPixmap(QPixmap::fromImage(picture));
    m_picture->resize(picture.size());
    // As large as the screen allows, the picture whole where it fits.
    const QRect available = QWidget::screen() ? QWidget::screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    const QSize frame = m_scroll->size() - m_scroll->viewport()->size();
    // A temporary minimum that makes adjustSize grow the window to the picture. The margins leave
    // room for the rest of the window: on 1280 by 1024 the view gets at most 1220 by 884.
    m_scroll->setMinimumSize(std::min(picture.width() + frame.width() + 2, available.width() - 60),
                             std::min(picture.height() + frame.height() + 2, available.height() - 140));
    adjustSize();
    // Lowered again so that the user can make the window smaller than the picture.
    m_scroll->setMinimumSize(160, 120);
}

int PreviewWindow::cellHeight() const
{
    // A SAUCE record's font of the 50-line text mode ("IBM VGA50", "IBM VGA50 437", ...).
    return m_sauce && m_sauce->fontName.startsWith("IBM VGA50") ? console::kHalfCellHeight : console::kCellHeight;
}

QString PreviewWindow::info() const
{
    const QLocale c(QLocale::English);
    QString text = QStringLiteral("%1 bytes, %2 lines").arg(c.toString(m_size)).arg(m_screen.lines());
    // Zero is a real result, a screen that matches the canvas, and is shown as a number.
    if (m_downgrades >= 0)
        text += QStringLiteral(", %1 downgraded cells").arg(m_downgrades);
    else
        text += QStringLiteral(", downgraded cells not known");
    if (cellHeight() == console::kHalfCellHeight) text += QStringLiteral(", 50-line font");
    if (m_sauce) {
        const console::SauceTags &t = m_sauce->tags;
        // Empty texts are skipped, so a record with only an author adds just the "by" part, and
        // one with no texts adds not even the dash.
        QStringList names;
        if (!t.title.isEmpty()) names << QStringLiteral("\u201C%1\u201D").arg(t.title);
        if (!t.author.isEmpty()) names << QStringLiteral("by %1").arg(t.author);
        if (!t.group.isEmpty()) names << QStringLiteral("(%1)").arg(t.group);
        if (!names.isEmpty()) text += QStringLiteral(" \u2014 ") + names.join(QLatin1Char(' '));
    }
    return text;
}

void PreviewWindow::showInfo()
{
    m_info->setText(info());
}

} // namespace kpx
