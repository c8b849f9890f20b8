// SPDX-License-Identifier: MIT
// A picture reader decodes the pictures the program and kpx-convert open, one at a time, in a process
// apart. It starts once per loader: it walls itself off from the network and from what its
// caller had open, prepares Qt's image readers and waits on its socket (readerprotocol.h).
// Every further reader a loader wants (a batch runs one per core) is a fork of this one, made
// on request, so that Qt starts only once. A reader hands its pictures to a decoding process of
// its own, started when the first picture comes and walled in before it sees one (sandbox.h: no
// file system but the libraries, plugins and fonts, no network, no other process, a system-call
// allowlist, 512 MB more memory): it decodes the open files it is handed one after another and
// passes the pixels back. The reader watches each picture's processor time (two seconds) and
// ends a decode that takes more; wall time only ends a decode the machine is too busy to finish.
// Whatever a file does to the decoding process ends as one reply; one that crashed, ran out of
// time or memory, was killed, or has more threads after a picture than before is replaced by a
// fresh one for the next picture, and each one makes way after kPicturesPerDecoder pictures.
#include "core/imaging/reader/readerservice.h"

#include "core/imaging/reader/decodepicture.h"
#include "core/imaging/reader/readerprotocol.h"
#include "core/imaging/reader/sandbox.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QThreadPool>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <cstring>
#include <latch>
#include <new>
#include <string>
#include <vector>

namespace kpx::reader {

namespace {

bool write_all(int fd, const void *data, std::size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        const ssize_t w = n < 0 && errno == ENOTSOCK ? ::write(fd, p, size) : n;
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        size -= std::size_t(w);
    }
    return true;
}

// How long a picture has been decoding: the decoding process's processor time since the
// picture was passed on (all its threads), and the wall time as a backstop.
class Watch {
public:
    enum class Verdict { Running, TooSlow, TooBusy };

    explicit Watch(pid_t pid) : m_wallStart(std::chrono::steady_clock::now())
    {
        m_hasClock = clock_getcpuclockid(pid, &m_clock) == 0;
        m_cpuStart = cpu_ns();
    }

    // The verdict now, and in `waitMs` how long to wait before asking again: short enough that
    // no decode runs more than a few milliseconds past its allowance, whatever its threads do.
    Verdict check(int &waitMs)
    {
        using namespace std::chrono;
        const long long cpuLeftMs = kCpuMilliseconds - (cpu_ns() - m_cpuStart) / 1000000;
        const long long wallLeftMs = kWallSeconds * 1000ll - duration_cast<milliseconds>(steady_clock::now() - m_wallStart).count();
        if (cpuLeftMs <= 0) return Verdict::TooSlow;
        if (wallLeftMs <= 0) return Verdict::TooBusy;
        static const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        waitMs = int(std::clamp<long long>(std::min(cpuLeftMs / cores, wallLeftMs), 1, 100));
        return Verdict::Running;
    }

private:
    long long cpu_ns() const
    {
        timespec ts{};
        if (!m_hasClock || clock_gettime(m_clock, &ts) != 0) return 0;
        return ts.tv_sec * 1000000000ll + ts.tv_nsec;
    }

    std::chrono::steady_clock::time_point m_wallStart;
    clockid_t m_clock{};
    bool m_hasClock = false;
    long long m_cpuStart = 0;
};

// Why reading a reply stopped short.
enum class Stop { None, Broken, LoaderGone, TooSlow, TooBusy };

// Reads exactly `size` bytes of the decoding process's reply while `watch` allows. Gives up as
// soon as the loader's end of `socketFd` closes (a load cancelled, the program gone).
Stop read_all(int fd, void *data, std::size_t size, Watch &watch, int socketFd)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        int waitMs = 0;
        switch (watch.check(waitMs)) {
        case Watch::Verdict::TooSlow: return Stop::TooSlow;
        case Watch::Verdict::TooBusy: return Stop::TooBusy;
        case Watch::Verdict::Running: break;
        }
        pollfd pfds[2] = {{fd, POLLIN, 0}, {socketFd, POLLRDHUP, 0}};
        const int ready = poll(pfds, 2, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (pfds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) return Stop::LoaderGone;
        if (ready < 0) return Stop::Broken;
        if (pfds[0].revents == 0) continue;
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Stop::Broken;
        p += n;
        size -= std::size_t(n);
    }
    return Stop::None;
}

bool send_reply(int fd, Reply reply, const QByteArray &message, const char *pixels)
{
    const QByteArray text = message.left(int(kMessageLimit));
    reply.messageBytes = std::uint32_t(text.size());
    return write_all(fd, &reply, sizeof reply) && write_all(fd, text.constData(), std::size_t(text.size()))
           && (reply.pixelBytes == 0 || write_all(fd, pixels, std::size_t(reply.pixelBytes)));
}

// The decoder the decoding processes run.
PictureDecoder g_decode = nullptr;
bool g_poolThreads = true;

// The decoding process's last word when memory runs out inside the decoder: it ends after it.
int g_replyFd = -1;
void out_of_memory()
{
    static const char text[] = "out of memory";
    Reply reply;
    reply.outcome = Outcome::NoMemory;
    reply.messageBytes = sizeof text - 1;
    reply.last = 1;
    write_all(g_replyFd, &reply, sizeof reply);
    write_all(g_replyFd, text, sizeof text - 1);
    _exit(3);
}

// Waits for the next request; false when the other end has gone. `fileFd` is the file passed
// with it, -1 if none; `truncated` is set when a file was passed but could not be taken (no
// descriptor left).
bool receive(int socketFd, Request &request, int &fileFd, bool *truncated = nullptr)
{
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec iov{&request, sizeof request};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(socketFd, &msg, MSG_CMSG_CLOEXEC | MSG_WAITALL);
    if (n != ssize_t(sizeof request) || request.magic != kMagic) return false;
    fileFd = -1;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) std::memcpy(&fileFd, CMSG_DATA(c), sizeof fileFd);
    if (truncated) *truncated = (msg.msg_flags & MSG_CTRUNC) != 0;
    return true;
}

// In the decoding process: decodes the picture on `fileFd` and writes the reply to `out`.
void decode_and_reply(int fileFd, const Request &request, int out, bool last)
{
    Reply reply;
    reply.last = last ? 1 : 0;
    try {
        QFile file;
        ::lseek(fileFd, 0, SEEK_SET);
        if (!file.open(fileFd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || file.isSequential()) {
            send_reply(out, reply, "The file cannot be read.", nullptr);
            return;
        }
        const QByteArray hint(request.hint, int(strnlen(request.hint, sizeof request.hint)));
        const LoadedPicture picture = g_decode(file, hint, request.fit ? Placement::FitToArea : Placement::NaturalSize);
        if (!picture.ok()) {
            send_reply(out, reply, picture.reason().toUtf8(), nullptr);
            return;
        }
        reply.outcome = Outcome::Decoded;
        reply.width = std::uint32_t(picture.value().width());
        reply.height = std::uint32_t(picture.value().height());
        reply.alpha = picture.value().format() == QImage::Format_ARGB32 ? 1 : 0;
        reply.pixelBytes = std::uint64_t(reply.width) * reply.height * 4;
        send_reply(out, reply, {}, reinterpret_cast<const char *>(picture.value().constBits()));
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
}

// The byte a decoding process sends once its walls stand and its threads are started.
constexpr char kReady = 'R';

// The decoding process, walled in: takes the pictures kpx-read passes on, one at a time, until
// kpx-read goes or it has decoded its share. It keeps its heap and the pages it has touched
// from one picture to the next, which is what makes a batch fast: a fresh process pays a fault
// for every page it touches.
[[noreturn]] void decoder_main(int channel, const Walls &walls)
{
    if (!walls.filesWalled())
        refuse_drawings(QStringLiteral("SVG drawings cannot be read here: the system offers neither Landlock nor user "
                                       "namespaces, which keep a drawing from reading other files."));
    // Qt converts and scales large pictures on its thread pool: its threads are started now and
    // kept, so that a decode that leaves a thread behind stands out (see decode_one). Decoders
    // that never use it leave it alone (a decode that starts it all the same is replaced).
    if (g_poolThreads) {
        QThreadPool *pool = QThreadPool::globalInstance();
        pool->setExpiryTimeout(-1);
        std::latch started(pool->maxThreadCount());   // every thread at once: none is reused
        for (int i = 0; i < pool->maxThreadCount(); ++i) pool->start([&started] { started.arrive_and_wait(); });
        pool->waitForDone(-1);
    }
    g_replyFd = channel;
    std::set_new_handler(out_of_memory);
    if (!write_all(channel, &kReady, 1)) _exit(0);
    for (int n = 1;; ++n) {
        Request request;
        int fileFd = -1;
        if (!receive(channel, request, fileFd) || fileFd < 0) _exit(0);
        const bool last = n >= kPicturesPerDecoder;
        decode_and_reply(fileFd, request, channel, last);
        close(fileFd);
        if (last) _exit(0);
    }
}

// The folders a decoding process may still read once walled in: libraries, Qt's plugins and fonts.
std::vector<std::string> readable_folders()
{
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath), QLibraryInfo::path(QLibraryInfo::LibrariesPath),
                        QStringLiteral("/usr/lib"), QStringLiteral("/lib"), QStringLiteral("/usr/lib64"),
                        QStringLiteral("/lib64"), QStringLiteral("/usr/local/lib"), QStringLiteral("/etc/ld.so.cache"),
                        QStringLiteral("/etc/fonts"), QStringLiteral("/usr/share/fonts"),
                        QStringLiteral("/usr/local/share/fonts"), QStringLiteral("/usr/share/fontconfig"),
                        QStringLiteral("/var/cache/fontconfig")};
    folders += QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    folders += QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/fontconfig");
    std::vector<std::string> out;
    for (const QString &f : folders) out.push_back(QFile::encodeName(f).toStdString());
    return out;
}

// This reader's decoding process, started when a picture first needs it and replaced when it
// fails, leaves a thread behind or has done its share. A copy of the reader starts without one.
struct Decoder {
    pid_t pid = -1;
    int channel = -1;   // requests with their files in, replies out
    int stat = -1;      // its /proc/PID/stat, for its threads
    int threads = 0;    // its threads when it is waiting for a picture
};
Decoder g_decoder;

// Ends the decoding process, killing it first unless it is ending on its own, and returns its
// wait status.
int end_decoder(bool kill)
{
    int status = 0;
    if (g_decoder.pid > 0) {
        if (kill) ::kill(g_decoder.pid, SIGKILL);
        while (waitpid(g_decoder.pid, &status, 0) < 0 && errno == EINTR) {}
    }
    for (const int fd : {g_decoder.channel, g_decoder.stat})
        if (fd >= 0) close(fd);
    g_decoder = {};
    return status;
}

// Starts a decoding process and waits until it is ready; errno tells why not.
bool start_decoder(int statmFd)
{
    static const std::vector<std::string> readable = readable_folders();
    const long long addressSpace = address_space(statmFd) + kAddressSpaceBytes;
    int channel = -1;
    const pid_t pid = start_decoding_process(readable, addressSpace, kCpuMilliseconds / 1000 * kPicturesPerDecoder + 1,
                                             [](int channel, const Walls &walls) { decoder_main(channel, walls); }, &channel);
    if (pid < 0) return false;
    g_decoder.pid = pid;
    g_decoder.channel = channel;
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    g_decoder.stat = open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    char ready = 0;
    pollfd pfd{channel, POLLIN, 0};
    if (poll(&pfd, 1, kWallSeconds * 1000) != 1 || ::read(channel, &ready, 1) != 1 || ready != kReady) {
        const int saved = errno;
        end_decoder(true);
        errno = saved == 0 ? ECHILD : saved;
        return false;
    }
    g_decoder.threads = thread_count(g_decoder.stat);
    return true;
}

// Passes the picture to the decoding process, starting one if need be (and once more if the
// one there has gone meanwhile). errno tells why not.
bool pass_on(int fileFd, const Request &request, int statmFd)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (g_decoder.pid < 0 && !start_decoder(statmFd)) return false;
        g_decoder.threads = thread_count(g_decoder.stat);   // as it waits for this picture
        if (send_request(g_decoder.channel, request, fileFd)) return true;
        end_decoder(true);
    }
    errno = EPIPE;
    return false;
}

// Reads the decoding process's reply: header, message and pixels.
Stop read_reply(Reply &got, QByteArray &message, QByteArray &pixels, Watch &watch, int socketFd)
{
    const int fd = g_decoder.channel;
    if (const Stop s = read_all(fd, &got, sizeof got, watch, socketFd); s != Stop::None) return s;
    if (got.magic != kMagic || got.messageBytes > kMessageLimit) return Stop::Broken;
    message.resize(qsizetype(got.messageBytes));
    if (const Stop s = read_all(fd, message.data(), got.messageBytes, watch, socketFd); s != Stop::None) return s;
    if (got.outcome != Outcome::Decoded) return Stop::None;
    const std::uint64_t expected = std::uint64_t(got.width) * got.height * 4;
    if (got.pixelBytes != expected || expected == 0 || expected > std::uint64_t(kPictureByteBudget)) return Stop::Broken;
    pixels.resize(qsizetype(expected));
    return read_all(fd, pixels.data(), expected, watch, socketFd);
}

// The reply for a decoding process that could not be started (errno tells why).
Reply cannot_start(QByteArray &message)
{
    const int error = errno;
    Reply reply;
    reply.outcome = error == EMFILE || error == ENFILE ? Outcome::NoDescriptors : Outcome::Crashed;
    reply.detail = std::uint32_t(error);
    message = reply.outcome == Outcome::NoDescriptors ? QByteArray() : QByteArray("kpx-read cannot start its decoding process: ") + std::strerror(error);
    return reply;
}

// In kpx-read: has the decoding process decode one picture and relays its reply to the loader.
// False when the loader has gone meanwhile.
bool decode_one(int socketFd, int fileFd, const Request &request, int statmFd)
{
    if (!pass_on(fileFd, request, statmFd)) {
        QByteArray message;
        const Reply reply = cannot_start(message);
        return send_reply(socketFd, reply, message, nullptr);
    }
    Watch watch(g_decoder.pid);
    Reply got;
    QByteArray message, pixels;
    const Stop stop = read_reply(got, message, pixels, watch, socketFd);
    const bool complete = stop == Stop::None;
    // A decode that left a thread behind may watch the pictures that follow: the process goes.
    const bool threadLeft = complete && !got.last && thread_count(g_decoder.stat) > g_decoder.threads;
    const int status = !complete || got.last || threadLeft ? end_decoder(!complete || threadLeft) : 0;
    if (stop == Stop::LoaderGone) return false;
    if (complete) {
        got.last = 0;
        return send_reply(socketFd, got, message, pixels.constData());
    }
    Reply reply;
    reply.outcome = Outcome::Crashed;
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    reply.detail = std::uint32_t(signal);
    if (stop == Stop::TooSlow || signal == SIGXCPU) reply.outcome = Outcome::TooSlow;
    else if (stop == Stop::TooBusy) reply.outcome = Outcome::TooBusy;
    else if (signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP || signal == SIGQUIT)
        reply.outcome = Outcome::EndedFromOutside;
    return send_reply(socketFd, reply, {}, nullptr);
}

// The copies of this reader made for other loaders (RequestKind::Copy), reaped as they end.
std::vector<pid_t> g_copies;

void reap_copies(bool killThem)
{
    std::erase_if(g_copies, [killThem](pid_t pid) {
        if (killThem) kill(pid, SIGKILL);
        return waitpid(pid, nullptr, killThem ? 0 : WNOHANG) != 0;
    });
}

// Forks a copy of this reader that serves `socketFd` from now on. True in the copy.
bool make_copy(int socketFd)
{
    const pid_t pid = fork();
    if (pid != 0) {
        if (pid > 0) g_copies.push_back(pid);
        return false;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(socketFd, kSocketFd);
    close(socketFd);
    g_copies.clear();
    for (const int fd : {g_decoder.channel, g_decoder.stat})   // the original's, not this copy's
        if (fd >= 0) close(fd);
    g_decoder = {};
    return true;
}

// Waits until the socket has something (a request or its end), reaping copies meanwhile.
void wait_for_request()
{
    for (;;) {
        pollfd pfd{kSocketFd, POLLIN, 0};
        const int ready = poll(&pfd, 1, g_copies.empty() ? -1 : 1000);
        reap_copies(false);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return;
    }
}

// Answers requests until the loader's end of the socket closes; a copy goes on here with its
// own socket. The copies still running when the reader ends go with it.
void serve(int statmFd)
{
    Request request;
    int fileFd = -1;
    for (;;) {
        wait_for_request();
        bool truncated = false;
        if (!receive(kSocketFd, request, fileFd, &truncated)) break;
        if (fileFd < 0 || (request.kind != RequestKind::Decode && request.kind != RequestKind::Copy)) {
            if (fileFd >= 0) close(fileFd);
            Reply reply;
            if (truncated) reply.outcome = Outcome::NoDescriptors;
            if (!send_reply(kSocketFd, reply, truncated ? QByteArray() : QByteArray("no file was passed"), nullptr)) break;
            continue;
        }
        if (request.kind == RequestKind::Copy) {
            if (!make_copy(fileFd)) close(fileFd);
            continue;
        }
        const bool loaderThere = decode_one(kSocketFd, fileFd, request, statmFd);
        close(fileFd);
        if (!loaderThere) break;
    }
    end_decoder(true);
    reap_copies(true);
}

} // namespace

void load_image_plugins()
{
    // Fonts are left for the drawings that need them: most pictures have no text, and the font
    // folders stay readable.
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        QByteArray bytes("\x89PNG\r\n\x1a\n<svg xmlns='http://www.w3.org/2000/svg'/>");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader(&buffer, format).canRead();
    }
}

void serve_pictures(PictureDecoder decoder, bool poolThreads)
{
    g_decode = decoder;
    g_poolThreads = poolThreads;
    // The reader ends when the loader's end of the socket closes (the program has gone), and
    // takes its decoding process and its copies with it.
    signal(SIGPIPE, SIG_IGN);
    // Descriptors as many as the system allows this process, up to what a batch needs.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 1024) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1024);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    const int statmFd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    serve(statmFd);
}

} // namespace kpx::reader
