// SPDX-License-Identifier: MIT
// kpx-read: decodes the pictures the program and kpx-convert open, one at a time, in a process
// apart. It starts once per loader: it prepares Qt's image readers, then walls
// itself in (no network, no file but the libraries, plugins and fonts it needs, see sandbox.h)
// and waits on its socket (readerprotocol.h). Every further reader a loader wants (a batch
// runs one per core) is a fork of this one, made on request, so that Qt starts only once. A
// reader hands its pictures to a decoding process of its own, forked when the first picture
// comes: that process takes the limits of decoding (two seconds of processor time a picture,
// 512 MB more memory, no file writing), decodes the open files it is handed one after another
// and passes the pixels back. Whatever a file does to it ends as one reply; a decoding process
// that crashed, ran out of time or memory, or was killed is replaced by a fresh one for the next
// picture, and each one makes way after kPicturesPerDecoder pictures. Fonts are found when a
// drawing with text first needs them, in the folders the walls leave readable.
#include "core/imaging/reader/decodepicture.h"
#include "core/imaging/reader/readerprotocol.h"
#include "core/imaging/reader/sandbox.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace kpx;
using namespace kpx::reader;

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

// Reads exactly `size` bytes of the decoding process's reply within `timeLeftMs` (milliseconds of poll
// time left, shrinking). Gives up as soon as the loader's end of `socketFd` closes (a load
// cancelled, the program gone), and then sets `loaderGone`.
bool read_all(int fd, void *data, std::size_t size, int &timeLeftMs, int socketFd, bool &loaderGone)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        pollfd pfds[2] = {{fd, POLLIN, 0}, {socketFd, POLLRDHUP, 0}};
        const auto before = std::chrono::steady_clock::now();
        const int ready = poll(pfds, 2, timeLeftMs);
        timeLeftMs -= int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count());
        if (ready < 0 && errno == EINTR) continue;
        if (pfds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
            loaderGone = true;
            return false;
        }
        if (ready <= 0 || timeLeftMs < 0) return false;
        if (pfds[0].revents == 0) continue;
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool send_reply(int fd, Reply reply, const QByteArray &message, const char *pixels)
{
    const QByteArray text = message.left(int(kMessageLimit));
    reply.messageBytes = std::uint32_t(text.size());
    return write_all(fd, &reply, sizeof reply) && write_all(fd, text.constData(), std::size_t(text.size()))
           && (reply.pixelBytes == 0 || write_all(fd, pixels, std::size_t(reply.pixelBytes)));
}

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
// with it, -1 if none.
bool receive(int socketFd, Request &request, int &fileFd)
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
        const LoadedPicture picture = decode_picture(file, hint, request.fit ? Placement::FitToArea : Placement::NaturalSize);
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

// The decoding process: takes the pictures kpx-read passes on, one at a time, each with its own
// share of processor time and wall time, until kpx-read goes or it has decoded its share.
// It keeps its heap and the pages it has touched from one picture to the next, which is
// what makes a batch fast: a fresh process pays a fault for every page it touches.
[[noreturn]] void decoder_main(int channel, long long addressSpace)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    limit_resources(addressSpace, kPicturesPerDecoder);
    g_replyFd = channel;
    std::set_new_handler(out_of_memory);
    for (int n = 1;; ++n) {
        Request request;
        int fileFd = -1;
        if (!receive(channel, request, fileFd) || fileFd < 0) _exit(0);
        allow_processor_time();
        alarm(unsigned(kWallSeconds));
        const bool last = n >= kPicturesPerDecoder;
        decode_and_reply(fileFd, request, channel, last);
        alarm(0);
        close(fileFd);
        if (last) _exit(0);
    }
}

// This reader's decoding process, forked when a picture first needs it and replaced when it
// fails or has done its share. A copy of the reader starts without one.
struct Decoder {
    pid_t pid = -1;
    int channel = -1;   // requests with their files in, replies out
};
Decoder g_decoder;

bool start_decoder(int statmFd)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    const long long addressSpace = address_space(statmFd) + kAddressSpaceBytes;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pair[0]);
        close(kSocketFd);
        close(statmFd);
        decoder_main(pair[1], addressSpace);
    }
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return false;
    }
    g_decoder = {pid, pair[0]};
    return true;
}

// Ends the decoding process, killing it first unless it is ending on its own, and returns its
// wait status.
int end_decoder(bool kill)
{
    int status = 0;
    if (g_decoder.pid > 0) {
        if (kill) ::kill(g_decoder.pid, SIGKILL);
        waitpid(g_decoder.pid, &status, 0);
    }
    if (g_decoder.channel >= 0) close(g_decoder.channel);
    g_decoder = {};
    return status;
}

// Passes the picture to the decoding process, starting one if need be (and once more if the
// one there has gone meanwhile).
bool pass_on(int fileFd, const Request &request, int statmFd)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (g_decoder.pid < 0 && !start_decoder(statmFd)) return false;
        if (send_request(g_decoder.channel, request, fileFd)) return true;
        end_decoder(true);
    }
    return false;
}

// Reads the decoding process's reply: header, message and pixels.
bool read_reply(Reply &got, QByteArray &message, QByteArray &pixels, int &timeLeftMs, int socketFd, bool &gone)
{
    const int fd = g_decoder.channel;
    if (!read_all(fd, &got, sizeof got, timeLeftMs, socketFd, gone) || got.magic != kMagic || got.messageBytes > kMessageLimit)
        return false;
    message.resize(qsizetype(got.messageBytes));
    if (!read_all(fd, message.data(), got.messageBytes, timeLeftMs, socketFd, gone)) return false;
    if (got.outcome != Outcome::Decoded) return true;
    const std::uint64_t expected = std::uint64_t(got.width) * got.height * 4;
    if (got.pixelBytes != expected || expected == 0 || expected > std::uint64_t(kPictureByteBudget)) return false;
    pixels.resize(qsizetype(expected));
    return read_all(fd, pixels.data(), expected, timeLeftMs, socketFd, gone);
}

// In kpx-read: has the decoding process decode one picture and relays its reply to the loader.
// False when the loader has gone meanwhile.
bool decode_one(int socketFd, int fileFd, const Request &request, int statmFd)
{
    Reply reply;
    reply.outcome = Outcome::Crashed;
    if (!pass_on(fileFd, request, statmFd))
        return send_reply(socketFd, reply, "kpx-read cannot start its decoding process", nullptr);
    int timeLeftMs = kWallSeconds * 1000 + 1000;
    bool gone = false;
    Reply got;
    QByteArray message, pixels;
    const bool complete = read_reply(got, message, pixels, timeLeftMs, socketFd, gone);
    const int status = !complete || got.last ? end_decoder(!complete) : 0;
    if (gone) return false;
    if (complete) {
        got.last = 0;
        return send_reply(socketFd, got, message, pixels.constData());
    }
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    reply.detail = std::uint32_t(signal);
    if (timeLeftMs < 0 || signal == SIGXCPU || signal == SIGALRM) reply.outcome = Outcome::TooSlow;
    return send_reply(socketFd, reply, {}, nullptr);
}

// Loads every image plugin once, here rather than in every decoding process. Fonts are left for the
// drawings that need them: most pictures have no text, and the font folders stay readable.
void warm_up()
{
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        QByteArray bytes("\x89PNG\r\n\x1a\n<svg xmlns='http://www.w3.org/2000/svg'/>");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader(&buffer, format).canRead();
    }
}

// The folders kpx-read may still read below once walled in: libraries, Qt's plugins and fonts.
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
    if (g_decoder.channel >= 0) close(g_decoder.channel);   // the original's, not this copy's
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
        if (!receive(kSocketFd, request, fileFd)) break;
        if (fileFd < 0 || (request.kind != RequestKind::Decode && request.kind != RequestKind::Copy)) {
            if (fileFd >= 0) close(fileFd);
            if (!send_reply(kSocketFd, Reply{}, "no file was passed", nullptr)) break;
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

int main(int argc, char **argv)
{
    // The reader ends when the loader's end of the socket closes (the program has gone), and
    // takes its decoding process and its copies with it.
    signal(SIGPIPE, SIG_IGN);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    warm_up();
    const int statmFd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    deny_network();
    restrict_files(readable_folders());
    serve(statmFd);
    // Nothing to tidy: ending here spares the copies and the reader Qt's teardown.
    _exit(0);
}
