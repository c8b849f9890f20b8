// SPDX-License-Identifier: MIT
#include "core/export/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace kpx {

#ifdef Q_OS_UNIX

namespace {

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray folder_of(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

// The file a name finally stands for: symbolic links are followed (also a dangling one, whose
// target is then created), so that the link itself survives the rename.
bool resolve_links(QByteArray &path, int &error)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
        if (n <= 0 || n >= target.size()) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        target.truncate(n);
        path = target.startsWith('/') ? target : folder_of(path) + '/' + target;
    }
    error = ELOOP;
    return false;
}

bool write_all(int fd, const QByteArray &bytes, int &error)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (n == 0) {   // no progress and no reason: the disk takes nothing more
            error = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// A file size limit (ulimit -f) makes a write fail with "File too large" rather than end
// the process before it can remove its temporary file and say why.
// A handler someone else set is left in place.
void keep_going_past_size_limit()
{
    struct sigaction action {};
    if (::sigaction(SIGXFSZ, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

// A device or pipe has no contents to protect, and replacing it by renaming a temporary file
// over it would destroy the node itself: such targets are written directly.
// A pipe nobody reads fails at once instead of blocking the program.
QString write_directly(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return reason(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int error = 0;
    const bool written = write_all(fd, bytes, error);
    if (::close(fd) != 0 && written) error = errno;
    return error ? reason(error) : QString();
}

// The permissions a new file gets: 0666 less the umask, read where the system shows it
// (changing the umask to learn it would race with other threads).
mode_t new_file_mode()
{
    mode_t mask = 022;
    if (FILE *f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &value) == 1) mask = mode_t(value);
        std::fclose(f);
    }
    return 0666 & ~mask;
}

// ---------------------------------------------------------------------------------------------
// Temporary files. Each is NAME.kpx-XXXXXX beside its target, created 0600 and locked (flock)
// by its writer for as long as it lives. Nothing is left behind by an error; SIGINT, SIGTERM
// and SIGHUP at their default remove the temporary files being written before the process
// ends as the signal says; and what a killed process (SIGKILL, a power cut) left is removed by
// a later write of the same NAME, once it is certain that nobody is writing it.

constexpr char kTemporaryMark[] = ".kpx-";
constexpr qsizetype kSuffix = 11;   // ".kpx-" and up to 6 letters

// The part of `base` (a file name) a temporary file of it starts with: the name cut so that the
// suffix still fits in a file name, between whole characters.
QByteArray temporary_stem(const QByteArray &base)
{
    QByteArray stem = base.left(std::max<qsizetype>(1, NAME_MAX - kSuffix));
    if (stem.size() < base.size()) {
        while (stem.size() > 1 && (uchar(stem.back()) & 0xC0) == 0x80) stem.chop(1);
        if (stem.size() > 1 && (uchar(stem.back()) & 0xC0) == 0xC0) stem.chop(1);
    }
    return stem;
}

// The temporary files being written, for the signal handler: a slot is taken (1) while its
// name is filled in, holds a name (2) from just before the file is created until it is renamed
// or removed, and is free (0) again after. Its generation counts how often it was taken, so
// that the handler, which runs beside the other threads, only uses a name that stayed put
// while it copied it.
struct TemporarySlot {
    std::atomic<int> state{0};
    std::atomic<unsigned> generation{0};
    char path[PATH_MAX + 1] = {};
};
TemporarySlot g_temporaries[64];

extern "C" void remove_temporaries_and_end(int signal)
{
    char path[PATH_MAX + 1];
    for (TemporarySlot &slot : g_temporaries) {
        const unsigned generation = slot.generation.load();
        if (slot.state.load() != 2) continue;
        std::memcpy(path, slot.path, sizeof path);
        path[PATH_MAX] = '\0';
        if (slot.state.load() == 2 && slot.generation.load() == generation) ::unlink(path);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);   // delivered, with its default action, when the handler returns
}

// Takes over the ending signals that are at their default (a handler someone else set is left
// in place, and so is an ignored signal).
void handle_ending_signals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) != 0 || (action.sa_flags & SA_SIGINFO) || action.sa_handler != SIG_DFL)
            continue;
        action.sa_handler = remove_temporaries_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(signal, &action, nullptr);
    }
}

// A slot for `name`, or nullptr when all are in use (the file is then written all the same).
TemporarySlot *note_temporary(const QByteArray &name)
{
    if (name.size() > PATH_MAX) return nullptr;
    for (TemporarySlot &slot : g_temporaries) {
        int expected = 0;
        if (!slot.state.compare_exchange_strong(expected, 1)) continue;
        slot.generation.fetch_add(1);
        std::memcpy(slot.path, name.constData(), std::size_t(name.size()));
        slot.path[name.size()] = '\0';
        slot.state.store(2);
        return &slot;
    }
    return nullptr;
}

void forget_temporary(TemporarySlot *slot)
{
    if (slot) slot->state.store(0);
}

// A new file beside `path`, named after it, readable and writable by its owner only until it is
// finished, locked by this process, and noted for the signal handler (`slot`). Returns its
// descriptor, or -1 with `error` set.
int create_temporary(const QByteArray &path, QByteArray &name, TemporarySlot *&slot, int &error)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1), stem = temporary_stem(path.mid(slash + 1));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + stem + kTemporaryMark + QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        slot = note_temporary(name);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);   // a new file: nobody else holds it
            return fd;
        }
        error = errno;
        forget_temporary(slot);
        slot = nullptr;
        if (error != EEXIST) return -1;
    }
    return -1;
}

// How long a temporary file must have stood unwritten before a later write may judge it
// abandoned. Its lock already tells that nobody writes it; the age covers the moment between
// creating and locking it, and writers that take no lock.
constexpr time_t kAbandonedAfterSeconds = 300;

// True when `entry`, in `folder`, is a temporary file of `stem` by this program's naming.
bool is_temporary_of(const char *entry, const QByteArray &stem)
{
    const std::size_t mark = std::size_t(stem.size()) + sizeof kTemporaryMark - 1;
    if (std::strncmp(entry, stem.constData(), std::size_t(stem.size())) != 0
        || std::strncmp(entry + stem.size(), kTemporaryMark, sizeof kTemporaryMark - 1) != 0)
        return false;
    const std::size_t letters = std::strlen(entry) - mark;
    if (letters < 1 || letters > 6) return false;
    for (const char *c = entry + mark; *c; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z'))) return false;
    return true;
}

// Removes the temporary file `name` in the open folder `dir` when it is certainly abandoned:
// a regular file of this user with one name, unchanged for a while, whose lock nobody holds,
// and still the same file when it is removed.
void remove_if_abandoned(int dir, const char *name)
{
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    struct stat st, now;
    timespec clock {};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    const bool abandoned = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
                           && clock.tv_sec - st.st_mtim.tv_sec >= kAbandonedAfterSeconds
                           && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (abandoned && ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev
        && now.st_ino == st.st_ino)
        ::unlinkat(dir, name, 0);
    ::close(fd);
}

// After writes of `targets` (links resolved): the temporary files of the same names that killed
// writers left. Each folder is read once, whatever the number of names in it.
void remove_abandoned_temporaries_of(const QList<QByteArray> &targets)
{
    QHash<QByteArray, QSet<QByteArray>> stemsByFolder;
    for (const QByteArray &target : targets)
        stemsByFolder[folder_of(target)].insert(temporary_stem(target.mid(target.lastIndexOf('/') + 1)));
    for (auto folder = stemsByFolder.cbegin(); folder != stemsByFolder.cend(); ++folder) {
        DIR *dir = ::opendir(folder.key().constData());
        if (!dir) continue;
        while (const dirent *entry = ::readdir(dir)) {
            // NAME.kpx-LETTERS: the mark is the last one in the entry (the letters hold none).
            const char *mark = ::strrchr(entry->d_name, '.');
            if (!mark || std::strncmp(mark, kTemporaryMark, sizeof kTemporaryMark - 1) != 0) continue;
            const QByteArray stem(entry->d_name, mark - entry->d_name);
            if (folder.value().contains(stem) && is_temporary_of(entry->d_name, stem))
                remove_if_abandoned(::dirfd(dir), entry->d_name);
        }
        ::closedir(dir);
    }
}

// What identifies an existing file (links followed): its device and inode.
std::optional<QByteArray> identity_of(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    QByteArray id(sizeof st.st_dev + sizeof st.st_ino, Qt::Uninitialized);
    std::memcpy(id.data(), &st.st_dev, sizeof st.st_dev);
    std::memcpy(id.data() + sizeof st.st_dev, &st.st_ino, sizeof st.st_ino);
    return id;
}

} // namespace

// The write itself: empty, or the system's reason.
static QString write_whole(const QString &path, const QByteArray &bytes, LeftoverScan scan)
{
    keep_going_past_size_limit();
    QByteArray target = QFile::encodeName(path);
    int error = 0;
    if (!resolve_links(target, error)) return reason(error);

    struct stat old;
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) return reason(EISDIR);
        if (!S_ISREG(old.st_mode)) return write_directly(target, bytes);
        // A file its owner has made read-only stays as it is, even for root.
        if (::access(target.constData(), W_OK) != 0) return reason(errno);
        if (!(old.st_mode & S_IWUSR)) return reason(EACCES);
    }

    handle_ending_signals();
    QByteArray temporary;
    TemporarySlot *slot = nullptr;
    const int fd = create_temporary(target, temporary, slot, error);
    if (fd < 0) return reason(error);
    bool ok = write_all(fd, bytes, error);
    // The replacement keeps the old file's permissions and, where allowed, its owners; a new
    // file gets the usual ones, once it is whole.
    if (ok && exists && ::fchown(fd, old.st_uid, old.st_gid) != 0) { /* not ours to give away: keep ours */ }
    if (ok && ::fchmod(fd, exists ? old.st_mode & 07777 : new_file_mode()) != 0) {
        error = errno;
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) ::unlink(temporary.constData());
    forget_temporary(slot);
    if (!ok) return reason(error);
    if (scan == LeftoverScan::AfterWrite) remove_abandoned_temporaries_of({target});
    // The new name itself on the disk; a folder that cannot be synced loses nothing written.
    const int folder = ::open(folder_of(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

static QString write_descriptor(int fd, const QByteArray &bytes)
{
    keep_going_past_size_limit();
    struct stat st;
    if (::fstat(fd, &st) != 0) return reason(errno);
    // Where a regular file's new bytes begin: its end when it appends, else the position.
    off_t start = -1;
    if (S_ISREG(st.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        start = flags >= 0 && (flags & O_APPEND) ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
        struct rlimit limit;
        if (start >= 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && rlim_t(start) + rlim_t(bytes.size()) > limit.rlim_cur)
            return reason(EFBIG);
    }
    int error = 0;
    if (write_all(fd, bytes, error)) return {};
    // A file that only grew by this write loses the part that was written; bytes written
    // over old contents cannot be taken back, and stay.
    if (start >= 0 && start >= st.st_size && ::ftruncate(fd, start) == 0 && !(::fcntl(fd, F_GETFL) & O_APPEND))
        ::lseek(fd, start, SEEK_SET);
    return reason(error);
}

void remove_abandoned_temporaries(const QStringList &written)
{
    QList<QByteArray> targets;
    for (const QString &path : written) {
        QByteArray target = QFile::encodeName(path);
        int error = 0;
        if (resolve_links(target, error)) targets += target;
    }
    remove_abandoned_temporaries_of(targets);
}

#else

// The write itself: empty, or the system's reason.
static QString write_whole(const QString &path, const QByteArray &bytes, LeftoverScan)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
        if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
        return {};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

static QString write_descriptor(int fd, const QByteArray &bytes)
{
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
    return {};
}

void remove_abandoned_temporaries(const QStringList &) {}

namespace {

std::optional<QByteArray> identity_of(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    return info.canonicalFilePath().toUtf8();
}

} // namespace

#endif

bool same_file(const QString &a, const QString &b)
{
    const std::optional<QByteArray> ia = identity_of(a);
    return ia && ia == identity_of(b);
}

FileSet::FileSet(const QStringList &paths)
{
    for (int i = 0; i < int(paths.size()); ++i)
        if (const std::optional<QByteArray> id = identity_of(paths[i]); id && !m_files.contains(*id)) m_files.insert(*id, i);
}

int FileSet::indexOf(const QString &path) const
{
    const std::optional<QByteArray> id = identity_of(path);
    return id ? m_files.value(*id, -1) : -1;
}

Status save_bytes(const QString &path, const QByteArray &bytes, LeftoverScan scan)
{
    const QString reason = write_whole(path, bytes, scan);
    if (reason.isEmpty()) return {};
    return Error{ErrorKind::WriteFile, path, reason};
}

Status write_to_descriptor(int fd, const QString &name, const QByteArray &bytes)
{
    const QString reason = write_descriptor(fd, bytes);
    if (reason.isEmpty()) return {};
    return Error{ErrorKind::WriteFile, name, reason};
}

} // namespace kpx
