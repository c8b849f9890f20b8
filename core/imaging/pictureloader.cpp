// SPDX-License-Identifier: MIT
#include "core/imaging/pictureloader.h"

#include "core/canvas/canvas.h"
#include "core/console/screenpicture.h"
#include "core/imaging/reader/decodepicture.h"
#include "core/imaging/reader/directdecode.h"
#include "core/imaging/reader/readerprotocol.h"
#include "core/imaging/reader/readerservice.h"
#include "core/imaging/reader/sandbox.h"
#include "core/install/programfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

extern char **environ;

namespace kpx {

const char kLoadCancelled[] = "Loading was cancelled.";

namespace {

LoadedPicture failure(const QString &reason) { return Error{ErrorKind::OpenPicture, {}, reason}; }

using namespace std::chrono;

QString &reader_program()
{
    static QString program;
    return program;
}

// A file descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// kpx-read's environment: this one, with glibc's allocator tuned for the decoding children.
// A child starts with no memory of its own and every page it touches first costs a fault; a
// heap that grows in large steps on transparent huge pages, where the system offers them,
// takes a few hundred fewer faults for each picture.
std::vector<QByteArray> reader_environment()
{
    constexpr char kName[] = "GLIBC_TUNABLES=";
    QByteArray tunables = "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.top_pad=16777216";
    std::vector<QByteArray> out;
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, kName, sizeof kName - 1) == 0)
            tunables = QByteArray(*e + sizeof kName - 1) + ':' + tunables;   // the caller's own come first
        else
            out.emplace_back(*e);
    }
    out.push_back(kName + tunables);
    return out;
}

// Which pictures go to forked readers (see set_forked_reader_use).
std::atomic<ForkedReaderUse> g_forkedUse{ForkedReaderUse::PngAndJpeg};

// In the child of a fork: becomes a picture reader serving `socketFd`, as a freshly started
// kpx-read would be (default signals, standard descriptors on /dev/null, nothing else open,
// glibc's allocator tuned as reader_environment tunes it), and never returns. `everyFormat`: it
// decodes every format, and prepares Qt's image plugins and thread pool as kpx-read does.
[[noreturn]] void run_forked_reader(int socketFd, bool everyFormat)
{
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (socketFd != reader::kSocketFd && ::dup2(socketFd, reader::kSocketFd) < 0) _exit(1);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (const int fd : {0, 1, 2}) ::dup2(null, fd);
    reader::wall_reader(reader::kSocketFd);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    if (everyFormat) reader::load_image_plugins();
    reader::serve_pictures(decode_raster_picture, everyFormat);
    _exit(0);
}

// Whether this process has one thread only: then a fork of it is as safe as the start of a
// program (no lock of another thread's is held in the copy).
bool single_threaded()
{
    const Fd stat(::open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    return stat.fd >= 0 && reader::thread_count(stat.fd) == 1;
}

// The socket to one kpx-read, and its process when it was started from the program file here
// (the first one); the others are copies of that one, children of it, and end when their
// socket closes.
class Reader {
public:
    Reader() = default;
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;
    ~Reader() { stop(); }

    bool running() const { return m_socket >= 0; }

    // Starts kpx-read from the program file.
    QString start()
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], reader::kSocketFd);
        for (const int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        // Nothing else this process has open, close-on-exec or not (kpx-read closes them too).
        posix_spawn_file_actions_addclosefrom_np(&actions, reader::kSocketFd + 1);
        const QByteArray program = QFile::encodeName(picture_reader());
        char *argv[] = {const_cast<char *>(program.constData()), nullptr};
        const std::vector<QByteArray> environment = reader_environment();
        std::vector<char *> envp;
        for (const QByteArray &e : environment) envp.push_back(const_cast<char *>(e.constData()));
        envp.push_back(nullptr);
        const int error = posix_spawn(&m_pid, program.constData(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        if (error != 0) {
            m_pid = -1;
            ::close(pair[0]);
            return QString::fromLocal8Bit(std::strerror(error));
        }
        m_socket = pair[0];
        return {};
    }

    // Starts a reader forked from this process, which must have a single thread: the child
    // walls itself in as kpx-read does and serves the socket with the decoders of this library.
    QString start_forked(bool everyFormat)
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        const pid_t pid = fork();
        if (pid == 0) run_forked_reader(pair[1], everyFormat);
        const int error = errno;
        ::close(pair[1]);
        if (pid < 0) {
            ::close(pair[0]);
            return QString::fromLocal8Bit(std::strerror(error));
        }
        m_pid = pid;
        m_socket = pair[0];
        return {};
    }

    // Asks this reader for a copy of itself serving `copy`'s socket. The copy is made when the
    // request's turn comes; what is sent to it meanwhile waits in its socket.
    bool start_copy(Reader &copy)
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        reader::Request request;
        request.kind = reader::RequestKind::Copy;
        const bool sent = send(pair[1], request);
        ::close(pair[1]);
        if (!sent) {
            ::close(pair[0]);
            return false;
        }
        copy.stop();
        copy.m_socket = pair[0];
        return true;
    }

    // Closes the socket. The reader started here is given a moment to end by itself, which
    // ends its copies first, and is killed when it does not.
    void stop()
    {
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
        if (m_pid > 0) {
            const auto deadline = steady_clock::now() + milliseconds(500);
            for (pid_t got = 0; got == 0 || (got < 0 && errno == EINTR);) {
                if (steady_clock::now() > deadline) ::kill(m_pid, SIGKILL);
                ::usleep(1000);
                got = waitpid(m_pid, nullptr, WNOHANG);
            }
        }
        m_pid = -1;
    }

    bool send(int fileFd, const reader::Request &request) { return reader::send_request(m_socket, request, fileFd); }

    enum class Got { All, Broken, TimedOut, Cancelled };

    // Reads exactly `size` bytes before `deadline`, giving up when `cancel` is set.
    Got receive(void *data, std::size_t size, steady_clock::time_point deadline, const std::atomic<bool> *cancel)
    {
        char *p = static_cast<char *>(data);
        while (size > 0) {
            if (cancel && cancel->load()) return Got::Cancelled;
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (left <= 0) return Got::TimedOut;
            pollfd pfd{m_socket, POLLIN, 0};
            const int ready = poll(&pfd, 1, int(std::min<long long>(left, cancel ? 50 : left)));
            if (ready < 0 && errno != EINTR) return Got::Broken;
            if (ready <= 0) continue;
            const ssize_t n = ::recv(m_socket, p, size, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Got::Broken;
            p += n;
            size -= std::size_t(n);
        }
        return Got::All;
    }

private:
    pid_t m_pid = -1;
    int m_socket = -1;
};

// The readers: the one started from the program file, which only makes copies, and the
// copies not in use, kept for the next load. Forked readers have no origin: each is forked
// from this process while it has a single thread (a batch forks them all before its threads). A load takes a copy of its own, so a batch runs
// one per thread, and Qt starts once for all of them.
struct ReaderPool {
    const bool forked = false;   // the origin is forked from this process rather than started
    explicit ReaderPool(bool forkedOrigin = false) : forked(forkedOrigin) {}
    std::mutex lock;
    Reader origin;
    std::vector<std::unique_ptr<Reader>> idle;
    static constexpr std::size_t kKept = 16;

    ~ReaderPool() { clear(); }

    // A running reader, or the reason there is none. A copy that never comes (the origin
    // failed) shows as a broken reply to the first request.
    QString take(std::unique_ptr<Reader> &out)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!idle.empty()) {
            out = std::move(idle.back());
            idle.pop_back();
            return {};
        }
        out = std::make_unique<Reader>();
        // A forked reader is forked from this process itself: no origin to copy from.
        if (forked)
            return single_threaded() ? out->start_forked(g_forkedUse.load() == ForkedReaderUse::Everything)
                                     : QStringLiteral("this process has more than one thread");
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!origin.running())
                if (const QString error = origin.start(); !error.isEmpty()) return error;
            if (origin.start_copy(*out)) return {};
            origin.stop();
        }
        return QStringLiteral("it stops at once");
    }
    // Starts copies ahead of the loads, up to `count` idle ones.
    QString prepare(std::size_t count)
    {
        std::vector<std::unique_ptr<Reader>> ready;
        while (ready.size() < count) {
            std::unique_ptr<Reader> r;
            if (const QString error = take(r); !error.isEmpty()) return error;
            ready.push_back(std::move(r));
        }
        for (auto &r : ready) give_back(std::move(r));
        return {};
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        idle.clear();
        origin.stop();
    }
    void give_back(std::unique_ptr<Reader> r)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (r->running() && idle.size() < kKept) idle.push_back(std::move(r));
    }
};

// kpx-read's readers, and those forked from this process.
ReaderPool &pool()
{
    static ReaderPool p;
    return p;
}
ReaderPool &forked_pool()
{
    static ReaderPool p(true);
    return p;
}

// Whether the picture on `fileFd` goes to a forked reader: by its first bytes, and only while
// one is running or can be forked now.
bool for_forked_reader(int fileFd)
{
    const ForkedReaderUse use = g_forkedUse.load();
    if (use == ForkedReaderUse::Off) return false;
    if (use == ForkedReaderUse::PngAndJpeg) {
        char head[8] = {};
        const ssize_t n = ::pread(fileFd, head, sizeof head, 0);
        const QByteArray bytes(head, int(std::max<ssize_t>(n, 0)));
        if (!looks_like_png(bytes) && !looks_like_jpeg(bytes)) return false;
    }
    ReaderPool &p = forked_pool();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (!p.idle.empty()) return true;
    }
    return single_threaded();
}

QString reply_failure(const reader::Reply &reply, const QByteArray &message)
{
    switch (reply.outcome) {
    case reader::Outcome::Refused: return QString::fromUtf8(message);
    case reader::Outcome::TooSlow:
        return QStringLiteral("The picture takes too long to decode (over %1 seconds of processor time).")
            .arg(reader::kCpuMilliseconds / 1000.0, 0, 'f', 1);
    case reader::Outcome::TooBusy:
        return QStringLiteral("The machine was too busy to decode the picture within %1 seconds.").arg(reader::kWallSeconds);
    case reader::Outcome::NoMemory: return QStringLiteral("The picture needs more memory than a picture may take.");
    case reader::Outcome::EndedFromOutside:
        return QStringLiteral("The picture reader was ended from outside (signal %1, %2) while it read this file.")
            .arg(reply.detail)
            .arg(QString::fromLocal8Bit(strsignal(int(reply.detail))));
    case reader::Outcome::NoDescriptors: {
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        return QStringLiteral("The picture reader ran out of file descriptors (%1; at most %2 may be open).")
            .arg(QString::fromLocal8Bit(std::strerror(reply.detail ? int(reply.detail) : EMFILE)))
            .arg(qulonglong(files.rlim_cur));
    }
    default:
        return reply.detail ? QStringLiteral("The picture reader stopped on this file (signal %1): it is damaged.").arg(reply.detail)
                            : QStringLiteral("The picture reader stopped on this file: it is damaged.");
    }
}

// Reads one reply: the picture, or the reason there is none.
LoadedPicture read_reply(Reader &reader, const std::atomic<bool> *cancel, Reader::Got &got)
{
    // kpx-read answers within its backstop, after a decoding process's start at worst.
    const auto deadline = steady_clock::now() + seconds(2 * reader::kWallSeconds + 10);
    reader::Reply reply;
    got = reader.receive(&reply, sizeof reply, deadline, cancel);
    if (got != Reader::Got::All) return QImage();
    QByteArray message(qsizetype(std::min(reply.messageBytes, reader::kMessageLimit)), Qt::Uninitialized);
    const std::uint64_t expected = std::uint64_t(reply.width) * reply.height * 4;
    if (reply.magic != reader::kMagic || reply.messageBytes > reader::kMessageLimit
        || (reply.outcome == reader::Outcome::Decoded && (reply.pixelBytes != expected || expected == 0
                                                          || expected > std::uint64_t(kPictureByteBudget)))) {
        got = Reader::Got::Broken;
        return QImage();
    }
    if ((got = reader.receive(message.data(), std::size_t(message.size()), deadline, cancel)) != Reader::Got::All) return QImage();
    if (reply.outcome != reader::Outcome::Decoded) return failure(reply_failure(reply, message));
    QImage image(int(reply.width), int(reply.height), reply.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return failure(QStringLiteral("There is not enough memory for the picture."));
    got = reader.receive(image.bits(), std::size_t(expected), deadline, cancel);
    if (got != Reader::Got::All) return QImage();
    return image;
}

// Hands the open file to a reader and waits for the picture.
LoadedPicture read_in_reader(int fileFd, const QString &hint, Placement placement, const std::atomic<bool> *cancel)
{
    reader::Request request;
    request.fit = placement == Placement::FitToArea ? 1 : 0;
    const QByteArray h = hint.toLower().toLatin1().left(int(sizeof request.hint) - 1);
    std::memcpy(request.hint, h.constData(), std::size_t(h.size()));
    // A reader kept from an earlier load may have gone since; a fresh one is tried once.
    ReaderPool *readers = for_forked_reader(fileFd) ? &forked_pool() : &pool();
    std::unique_ptr<Reader> reader;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString error = readers->take(reader);
        if (!error.isEmpty() && readers->forked) {   // none can be forked now: kpx-read's
            readers = &pool();
            error = readers->take(reader);
        }
        if (!error.isEmpty())
            return failure(QStringLiteral("The picture reader (%1) cannot start: %2.").arg(picture_reader(), error));
        if (reader->send(fileFd, request)) break;
        reader->stop();
        if (attempt == 1) return failure(QStringLiteral("The picture reader (%1) cannot start.").arg(picture_reader()));
    }
    Reader::Got got = Reader::Got::All;
    LoadedPicture picture = read_reply(*reader, cancel, got);
    switch (got) {
    case Reader::Got::All: readers->give_back(std::move(reader)); return picture;
    case Reader::Got::Cancelled: return Error{ErrorKind::Cancelled, {}, QString::fromLatin1(kLoadCancelled)};
    case Reader::Got::TimedOut:
        return failure(QStringLiteral("The picture reader did not answer within %1 seconds: the machine is too busy.")
                           .arg(2 * reader::kWallSeconds + 10));
    case Reader::Got::Broken: break;
    }
    return failure(QStringLiteral("The picture reader stopped unexpectedly on this file."));
}

// ---------------------------------------------------------------------------------------------
// Console screens (.ANS, .PCB, .BAS) have no signature: their name picks them, before any
// picture decoder. They come back as the 78 x 46 picture they show (core/console/screenpicture.h),
// which fits the canvas as it is. Their reader is this program's own bounded parser, run here.

// Its limits are a picture's: the file's size, the processor time of the read (every byte
// costs at most a line's cells), and the memory, which the size and the screen's bounds keep
// far inside the picture budget.
static_assert(console::kMaxConsoleFileSize + qint64(console::kMaxLines) * console::kMaxColumns * sizeof(console::Cell)
                      + qint64(Canvas::ExportWidth) * Canvas::ExportHeight * 4
                  <= kPictureByteBudget,
              "a console screen is read within the picture budget");

LoadedPicture console_screen_picture(const QByteArray &bytes, qint64 size, console::FileKind kind,
                                     const std::atomic<bool> *cancel)
{
    if (size == 0) return failure(QStringLiteral("The file is empty."));
    if (size > console::kMaxConsoleFileSize) return failure(QStringLiteral("The file is too large for a console screen."));
    const console::ConsoleRead read = console::read_console_file(bytes, kind, cancel);
    switch (read.stop) {
    case console::ReadStop::Cancelled: return Error{ErrorKind::Cancelled, {}, QString::fromLatin1(kLoadCancelled)};
    case console::ReadStop::TooSlow:
        return failure(QStringLiteral("The console screen takes too long to read (over %1 seconds).")
                           .arg(console::kConsoleReadCpuMs / 1000));
    case console::ReadStop::None: break;
    }
    return console::screen_picture(read.screen);
}

// The screen in the open regular file `fd`.
LoadedPicture load_console_screen(int fd, qint64 size, console::FileKind kind, const std::atomic<bool> *cancel)
{
    if (size > console::kMaxConsoleFileSize) return console_screen_picture({}, size, kind, cancel);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, std::size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure(QStringLiteral("The file cannot be read (%1).").arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0) break;
        done += n;
    }
    bytes.truncate(done);
    return console_screen_picture(bytes, bytes.size(), kind, cancel);
}

} // namespace

void set_picture_reader(const QString &program)
{
    reader_program() = program;
    pool().clear();
    forked_pool().clear();
}

void set_forked_reader_use(ForkedReaderUse use)
{
    g_forkedUse = use;
    forked_pool().clear();
}

QString prepare_picture_readers(int count)
{
    // Readers forked now, while this process may have one thread; else kpx-read's.
    if (g_forkedUse.load() != ForkedReaderUse::Off && single_threaded())
        if (forked_pool().prepare(std::size_t(std::max(count, 0))).isEmpty()) return {};
    return pool().prepare(std::size_t(std::max(count, 0)));
}

QString picture_reader()
{
    const QString &program = reader_program();
    return program.isEmpty() ? find_program_file(ProgramFileKind::Helper, QStringLiteral("kpx-read")) : program;
}

// load_picture without the file's name in its error.
static LoadedPicture load_file(const QString &path, Placement placement, const std::atomic<bool> *cancel)
{
    // Opened without waiting (a FIFO would block here), then judged by what was opened.
    const Fd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return failure(QStringLiteral("The file does not exist."));
        return failure(QStringLiteral("The file cannot be read (%1).").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat st;
    if (fstat(file.fd, &st) != 0)
        return failure(QStringLiteral("The file cannot be read (%1).").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISDIR(st.st_mode)) return failure(QStringLiteral("This is a folder, not a picture file."));
    if (!S_ISREG(st.st_mode)) return failure(QStringLiteral("This is not a regular file."));
    if (const std::optional<console::FileKind> kind = console::file_kind_for(path))
        return load_console_screen(file.fd, st.st_size, *kind, cancel);
    if (st.st_size == 0) return failure(QStringLiteral("The file is empty."));
    return read_in_reader(file.fd, QFileInfo(path).suffix(), placement, cancel);
}

LoadedPicture load_picture(const QString &path, Placement placement, const std::atomic<bool> *cancel)
{
    LoadedPicture picture = load_file(path, placement, cancel);
    if (picture.ok()) return picture;
    Error error = picture.error();
    error.file = path;
    return error;
}

LoadedPicture load_picture_data(const QByteArray &data, const QString &hint, Placement placement,
                                const std::atomic<bool> *cancel)
{
    if (const std::optional<console::FileKind> kind =
            console::file_kind_for(hint.contains(QLatin1Char('.')) ? hint : QStringLiteral("x.") + hint))
        return console_screen_picture(data, data.size(), *kind, cancel);
    if (data.isEmpty()) return failure(QStringLiteral("The file is empty."));
    if (data.size() > kPictureByteBudget) return failure(QStringLiteral("The file is too large."));
    // The bytes go to the reader as a file in memory, the same way as a file from the disk.
    const Fd file(memfd_create("kpx-picture", MFD_CLOEXEC));
    qsizetype done = 0;
    while (file.fd >= 0 && done < data.size()) {
        const ssize_t n = ::write(file.fd, data.constData() + done, std::size_t(data.size() - done));
        if (n <= 0) break;
        done += n;
    }
    if (file.fd < 0 || done != data.size() || ::lseek(file.fd, 0, SEEK_SET) != 0)
        return failure(QStringLiteral("The picture cannot be passed to its reader (%1).").arg(QString::fromLocal8Bit(std::strerror(errno))));
    const QString format = hint.contains(QLatin1Char('.')) ? QFileInfo(hint).suffix() : hint;
    return read_in_reader(file.fd, format, placement, cancel);
}

QStringList readable_picture_suffixes()
{
    QStringList out;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) out << QString::fromLatin1(format).toLower();
    if (!out.contains(QStringLiteral("wmf"))) out << QStringLiteral("wmf");
    out.removeDuplicates();
    out.sort();
    return out;
}

} // namespace kpx
