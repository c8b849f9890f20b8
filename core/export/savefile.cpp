// SPDX-License-Identifier: MIT
#include "core/export/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

// A new file beside `path`, named after it (the name cut so that the suffix still fits in a
// file name), readable and writable by its owner only until it is finished. Returns its
// descriptor, or -1 with `error` set.
int create_temporary(const QByteArray &path, QByteArray &name, int &error)
{
    constexpr qsizetype kSuffix = 11;   // ".kpx-" and up to 6 letters
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1), base = path.mid(slash + 1);
    QByteArray stem = base.left(std::max<qsizetype>(1, NAME_MAX - kSuffix));
    if (stem.size() < base.size()) {   // cut between whole characters
        while (stem.size() > 1 && (uchar(stem.back()) & 0xC0) == 0x80) stem.chop(1);
        if (stem.size() > 1 && (uchar(stem.back()) & 0xC0) == 0xC0) stem.chop(1);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + stem + ".kpx-" + QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    error = errno;
    return -1;
}

} // namespace

// The write itself: empty, or the system's reason.
static QString write_whole(const QString &path, const QByteArray &bytes)
{
    // A file size limit (ulimit -f) makes a write fail with "File too large" rather than end
    // the process before it can remove its temporary file and say why.
    // A handler someone else set is left in place.
    struct sigaction action {};
    if (::sigaction(SIGXFSZ, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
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

    QByteArray temporary;
    const int fd = create_temporary(target, temporary, error);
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
    if (!ok) {
        ::unlink(temporary.constData());
        return reason(error);
    }
    // The new name itself on the disk; a folder that cannot be synced loses nothing written.
    const int folder = ::open(folder_of(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

bool same_file(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

#else

// The write itself: empty, or the system's reason.
static QString write_whole(const QString &path, const QByteArray &bytes)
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

bool same_file(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

#endif

Status save_bytes(const QString &path, const QByteArray &bytes)
{
    const QString reason = write_whole(path, bytes);
    if (reason.isEmpty()) return {};
    return Error{ErrorKind::WriteFile, path, reason};
}

} // namespace kpx
