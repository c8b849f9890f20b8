// SPDX-License-Identifier: MIT
// kpx-read: decodes the pictures the program and kpx-convert open, one at a time, each in a
// process of its own. It starts once per loader (the program keeps one, a batch one per core):
// it prepares Qt's image readers and fonts, then walls itself in (no network, no file but the
// libraries and fonts it needs, see sandbox.h) and waits on its socket (readerprotocol.h). For
// every picture it forks a child that takes the limits of one decode (two seconds of processor
// time, 512 MB more memory, no file writing), decodes the open file it was handed and passes
// the pixels back; whatever the file does to the child ends as one reply, and the next picture
// gets a fresh child.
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

// Reads exactly `size` bytes before `deadline` (milliseconds of poll time left, shrinking).
bool read_all(int fd, void *data, std::size_t size, int &timeLeftMs)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        pollfd pfd{fd, POLLIN, 0};
        const auto before = std::chrono::steady_clock::now();
        const int ready = poll(&pfd, 1, timeLeftMs);
        timeLeftMs -= int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || timeLeftMs < 0) return false;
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

// The child's last word when memory runs out inside the decoder.
int g_replyFd = -1;
void out_of_memory()
{
    static const char text[] = "out of memory";
    Reply reply;
    reply.outcome = Outcome::NoMemory;
    reply.messageBytes = sizeof text - 1;
    write_all(g_replyFd, &reply, sizeof reply);
    write_all(g_replyFd, text, sizeof text - 1);
    _exit(3);
}

// In the child: decode the picture on `fileFd` and write the reply to `out`.
[[noreturn]] void decode_child(int fileFd, const Request &request, int out, long long addressSpace)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    limit_resources(addressSpace);
    alarm(unsigned(kWallSeconds));
    g_replyFd = out;
    std::set_new_handler(out_of_memory);
    Reply reply;
    try {
        QFile file;
        ::lseek(fileFd, 0, SEEK_SET);
        if (!file.open(fileFd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || file.isSequential()) {
            send_reply(out, reply, "The file cannot be read.", nullptr);
            _exit(0);
        }
        const QByteArray hint(request.hint, int(strnlen(request.hint, sizeof request.hint)));
        const LoadedPicture picture = decode_picture(file, hint, request.fit ? Placement::FitToArea : Placement::NaturalSize);
        if (!picture.ok()) {
            send_reply(out, reply, picture.reason().toUtf8(), nullptr);
            _exit(0);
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
    _exit(0);
}

// In kpx-read: runs one decode in a child and relays its reply to the loader.
void decode_one(int socketFd, int fileFd, const Request &request, int statmFd)
{
    int pipeFds[2];
    Reply reply;
    reply.outcome = Outcome::Crashed;
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        send_reply(socketFd, reply, "kpx-read cannot make a pipe", nullptr);
        return;
    }
    const long long addressSpace = address_space(statmFd) + kAddressSpaceBytes;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        decode_child(fileFd, request, pipeFds[1], addressSpace);
    }
    close(pipeFds[1]);
    int timeLeftMs = kWallSeconds * 1000 + 1000;
    Reply got;
    QByteArray message, pixels;
    bool complete = child > 0 && read_all(pipeFds[0], &got, sizeof got, timeLeftMs) && got.magic == kMagic
                    && got.messageBytes <= kMessageLimit;
    if (complete) {
        message.resize(qsizetype(got.messageBytes));
        complete = read_all(pipeFds[0], message.data(), got.messageBytes, timeLeftMs);
    }
    const std::uint64_t expected = std::uint64_t(got.width) * got.height * 4;
    if (complete && got.outcome == Outcome::Decoded) {
        complete = got.pixelBytes == expected && expected > 0 && expected <= std::uint64_t(kPictureByteBudget);
        if (complete) pixels.resize(qsizetype(expected));
        complete = complete && read_all(pipeFds[0], pixels.data(), expected, timeLeftMs);
    }
    close(pipeFds[0]);
    int status = 0;
    if (child > 0) {
        if (!complete) kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    if (complete) {
        send_reply(socketFd, got, message, pixels.constData());
        return;
    }
    const int signal = child > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    reply.detail = std::uint32_t(signal);
    if (timeLeftMs < 0 || signal == SIGXCPU || signal == SIGALRM) reply.outcome = Outcome::TooSlow;
    send_reply(socketFd, reply, {}, nullptr);
}

// Loads every image plugin and the fonts, draws a line of text, so that nothing needs to be
// found on disk for the first time once the walls are up.
void warm_up()
{
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        QByteArray bytes("\x89PNG\r\n\x1a\n<svg xmlns='http://www.w3.org/2000/svg'/>");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader(&buffer, format).canRead();
    }
    QByteArray svg("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='8'><text y='8'>Ag</text></svg>");
    QBuffer buffer(&svg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader(&buffer, "svg").read();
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

// Waits for the next request; false when the loader has gone.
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

} // namespace

int main(int argc, char **argv)
{
    // The reader ends when the loader's end of the socket closes (the program has gone), and
    // takes its decoding child with it.
    signal(SIGPIPE, SIG_IGN);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    warm_up();
    const int statmFd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    deny_network();
    restrict_files(readable_folders());
    Request request;
    int fileFd = -1;
    while (receive(kSocketFd, request, fileFd)) {
        if (fileFd < 0) {
            Reply reply;
            if (!send_reply(kSocketFd, reply, "no file was passed", nullptr)) break;
            continue;
        }
        decode_one(kSocketFd, fileFd, request, statmFd);
        close(fileFd);
    }
    return 0;
}
