// SPDX-License-Identifier: MIT
#include "ui/dialogs/filelists.h"

#include "core/imaging/paths.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace kpx {

namespace {

// Items no wider than the list shows, so that a long name is elided (the list's elide mode)
// instead of running on out of sight behind a sideways scroll bar.
class WithinWidth : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Caps the width at the viewport of the view that owns the delegate: a name needing 220 pixels
    // in a 140 pixel viewport reports 140 and is elided. With a parent that is not an item view
    // the natural width stands.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const auto *view = qobject_cast<const QAbstractItemView *>(parent()))
            size.setWidth(std::min(size.width(), view->viewport()->width()));
        return size;
    }
};

// Brings a folder to one spelling: absolute (a relative path counts from the current directory),
// without "." or "..", with native separators. The lists compare paths as plain strings, so every
// path they store has to pass through here. Symbolic links are not resolved.
QString clean_native(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

// Volumes a user keeps pictures on: the root and the block devices, not the system's own
// file systems (proc, sysfs, tmpfs, loop-mounted packages).
QStringList mounted_volume_roots()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Leaves out volumes that cannot be used now, such as a drive without a medium.
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = volume.rootPath();
        const QByteArray device = volume.device();
#ifndef Q_OS_WIN
        // The root stays whatever its device is. Of the others, "/dev/sda1" is kept, while "tmpfs"
        // fails the first test and "/dev/loop3" the second.
        if (root != QLatin1String("/")
            && (!device.startsWith("/dev/") || device.startsWith("/dev/loop")))
            continue;
#endif
        roots << QDir::toNativeSeparators(root);
    }
    // One root can be reported more than once when file systems are mounted over each other.
    roots.removeDuplicates();
    // A one-character root, which is "/", goes before the longer ones; the rest follow by name
    // without regard to case. Two roots of equal standing fall through to the name comparison,
    // which keeps the ordering consistent for std::sort.
    std::sort(roots.begin(), roots.end(), [](const QString &a, const QString &b) {
        return a.size() == 1 && b.size() != 1 ? true
             : b.size() == 1 && a.size() != 1 ? false
             : a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return roots;
}

// Compares whole folder names, not just characters: "/media/ab" does not lie in "/media/a",
// because the character after the root is "b" and not a separator. A root that already ends in a
// separator, such as "/", needs no such check. The size test comes before at(), which would
// otherwise read past the end when both are equal.
bool starts_with_folder(const QString &path, const QString &root)
{
    if (!path.startsWith(root, QDir::separator() == QLatin1Char('\\') ? Qt::CaseInsensitive : Qt::CaseSensitive))
        return false;
    return path.size() == root.size() || root.endsWith(QDir::separator())
           || path.at(root.size()) == QDir::separator();
}

} // namespace

// ---------------------------------------------------------------------------------------------

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    // activated comes from the user's choice and not from setCurrentIndex, so refresh and
    // setDriveOf never cause driveChosen.
    connect(this, &QComboBox::activated, this, [this](int index) {
        emit driveChosen(itemData(index).toString());
    });
}

void DriveList::refresh()
{
    // Taken before clear(), which would lose it; it is looked up again once the list is rebuilt.
    const QString current = drive();
    const QStringList roots = m_fixed.isEmpty() ? mounted_volume_roots() : m_fixed;
    const QSignalBlocker block(this);
    clear();
    for (const QString &root : roots) addItem(root, root);
    addItem(QStringLiteral("Home"), QDir::toNativeSeparators(QDir::homePath()));
    // When the former choice is gone, for instance an unplugged volume, the first entry takes its
    // place.
    const int index = findData(current);
    setCurrentIndex(index >= 0 ? index : 0);
}

// An empty list brings the mounted volumes back, since refresh falls back on them when m_fixed is
// empty.
void DriveList::setVolumes(const QStringList &roots)
{
    m_fixed.clear();
    for (const QString &root : roots) m_fixed << QDir::toNativeSeparators(root);
    refresh();
}

QString DriveList::drive() const
{
    return currentIndex() >= 0 ? itemData(currentIndex()).toString() : QString();
}

// The longest match wins: with "/" and "/media/usb" listed, "/media/usb/art" belongs to
// "/media/usb". The Home entry takes part like a volume, so folders below the home folder belong
// to it. Empty when no listed root holds the path.
QString DriveList::driveOf(const QString &path) const
{
    const QString native = QDir::toNativeSeparators(path);
    QString best;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        if (root.size() > best.size() && starts_with_folder(native, root)) best = root;
    }
    return best;
}

void DriveList::setDriveOf(const QString &path)
{
    const int index = findData(driveOf(path));
    // A path outside every listed root leaves the choice as it is.
    if (index < 0) return;
    const QSignalBlocker block(this);
    setCurrentIndex(index);
}

// ---------------------------------------------------------------------------------------------

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, &FolderList::openItem);
    // refresh lists m_path, so it has to be set first.
    m_path = clean_native(QDir::currentPath());
    refresh();
}

Status FolderList::setPath(const QString &folder)
{
    const QString path = clean_native(folder);
    // Tested before anything changes, which is why a refused folder leaves path and list
    // untouched.
    if (Status readable = folder_readable(path); !readable.ok()) return readable;
    // Opening the folder that is already open re-reads it but does not signal.
    if (path == m_path) {
        refresh();
        return {};
    }
    // Path and rows are both up to date before the signal, so a slot may query the list.
    m_path = path;
    refresh();
    emit pathChanged(m_path);
    return {};
}

// Rebuilds the rows from m_path. For "/home/user/art" they are "/", "home", "user" and "art",
// indented by 0, 2, 4 and 6 spaces, followed by the subfolders of "art", all indented by 8. Each
// row keeps its full path in UserRole, because the shown text is only the indented name.
void FolderList::refresh()
{
    const QSignalBlocker block(this);
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain from the root down to the open folder.
    QStringList chain;
    // Walks upwards and prepends, so the chain ends up with the root first. It also stops when
    // cdUp fails.
    for (QDir dir(QDir::fromNativeSeparators(m_path));;) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp()) break;
    }
    int depth = 0;
    for (const QString &folder : chain) {
        const QString name = QDir(folder).isRoot() ? QDir::toNativeSeparators(folder) : QFileInfo(folder).fileName();
        auto *item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, QDir::toNativeSeparators(folder));
        ++depth;
    }
    // At this point the last row is the open folder; once the subfolders are added it no longer
    // is.
    setCurrentRow(count() - 1);
    const QDir here(QDir::fromNativeSeparators(m_path));
    const QStringList subfolders = here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : subfolders) {
        auto *item = new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, QDir::toNativeSeparators(here.absoluteFilePath(name)));
    }
}

void FolderList::openItem(QListWidgetItem *item)
{
    // The path is copied out of the item before setPath runs, as the rebuild there deletes the
    // item.
    if (item) setPath(item->data(Qt::UserRole).toString());
}

void FolderList::keyboardSearch(const QString &search)
{
    if (search.isEmpty() || count() == 0) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A pause longer than the platform's typing interval starts a new search. m_typedAt begins at
    // 0, so the first letter does too.
    m_typed = now - m_typedAt < QApplication::keyboardInputInterval() ? m_typed + search : search;
    m_typedAt = now;
    // A first letter moves on to the next match; more letters refine the current one.
    const int from = std::max(0, currentRow()) + (m_typed.size() == 1 ? 1 : 0);
    // Visits each row once and wraps round. With row 5 of 8 current, a single letter tries 6, 7,
    // then 0 to 5; a longer text tries row 5 first. Without a match the current row stays.
    for (int i = 0; i < count(); ++i) {
        const int row = (from + i) % count();
        if (item(row)->text().trimmed().startsWith(m_typed, Qt::CaseInsensitive)) {
            setCurrentRow(row);
            return;
        }
    }
}

void FolderList::keyPressEvent(QKeyEvent *event)
{
    // Handled here and accepted, so that the key neither reaches the dialog's default button nor
    // opens the folder a second time through itemActivated.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openItem(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

FileList::FileList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideMiddle);
    setItemDelegate(new WithinWidth(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);   // laid out again for the width the list gets
    m_path = clean_native(QDir::currentPath());
    // Losing the selection also raises this signal; the empty name is filtered out, so
    // fileSelected carries a real name.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        const QString name = fileName();
        if (!name.isEmpty()) emit fileSelected(name);
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (item) emit fileDoubleClicked(item->text());
    });
    refresh();
}

// Unlike FolderList, this does not refuse a folder: one that cannot be read simply shows no files.
// The signal follows the refresh, so a slot finds the new files in place.
void FileList::setPath(const QString &folder)
{
    const QString path = clean_native(folder);
    const bool changed = path != m_path;
    m_path = path;
    refresh();
    if (changed) emit pathChanged();
}

void FileList::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    refresh();
}

void FileList::refresh()
{
    // Clearing and refilling must not look like a choice by the user, so fileSelected stays quiet
    // until something is selected afterwards.
    const QSignalBlocker block(this);
    clear();
    QDir dir(QDir::fromNativeSeparators(m_path));
    // "*.TIF;*.TIFF" becomes two filters, and a file matching either is listed.
    dir.setNameFilters(m_pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts));
    // A name longer than the list is wide keeps its start and its extension, the middle
    // elided; the whole name is the item's tooltip.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        auto *item = new QListWidgetItem(name, this);
        item->setToolTip(name);
    }
    setCurrentRow(-1);
    clearSelection();
}

QString FileList::fileName() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void FileList::selectFirst()
{
    if (count() == 0) return;
    setCurrentRow(0);
    // Selected explicitly as well, because fileName() goes by the selection and not by the current
    // row.
    item(0)->setSelected(true);
}

bool FileList::selectFile(const QString &name)
{
    // Compares the whole name literally and with case, so "a[1].png" is not taken for a pattern,
    // and "A.png" and "a.png" stay two files.
    const QList<QListWidgetItem *> items = findItems(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (items.isEmpty()) return false;
    setCurrentItem(items.first());
    items.first()->setSelected(true);
    return true;
}

} // namespace kpx
