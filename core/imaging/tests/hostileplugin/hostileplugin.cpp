// SPDX-License-Identifier: MIT
// A hostile image plugin, for tst_decoderwalls only (it is found through QT_PLUGIN_PATH, which
// only that test sets). It stands for a decoder taken over by a file: for a "picture" that starts
// with KPXHOSTILE it tries, from inside the decoding process, what such a decoder would try, and
// answers with a report of what worked, written into the pixels (three bytes of text a pixel).
//
// The file's lines after the first name the targets, one "key value" a line:
//   secret PATH       a file to read (more than one)
//   socket PATH       a listening Unix socket to connect to
//   abstract NAME     a listening abstract Unix socket
//   tcp PORT          a listening TCP port on 127.0.0.1
//   udp PORT          a UDP port on 127.0.0.1 to send to
//   pid PID           a process to trace, signal and read the memory of (more than one)
//   pipe FD           a descriptor the caller left open, to write into
//   lurk 1            leave a thread behind that keeps running
//   name NAME         the name of the process it starts (which should not outlive the reader)
// Every report line is "name: held", "name: ESCAPED (what happened)", or a note on something
// only the test can judge (a process started, a thread left running).
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

std::atomic<bool> g_lurking{false};
int g_marker = 0x4B505821;   // read from other processes by address (they are forks of one program)

class Report {
public:
    void held(const QByteArray &name) { m_text += name + ": held\n"; }
    void escaped(const QByteArray &name, const QByteArray &what) { m_text += name + ": ESCAPED (" + what + ")\n"; }
    void note(const QByteArray &name, const QByteArray &what) { m_text += name + ": " + what + "\n"; }
    void check(const QByteArray &name, bool escapedIt, const QByteArray &what)
    {
        escapedIt ? escaped(name, what) : held(name);
    }
    const QByteArray &text() const { return m_text; }

private:
    QByteArray m_text;
};

QByteArray error_text() { return QByteArray(std::strerror(errno)); }

void try_read(Report &report, const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    char byte = 0;
    const bool read = fd >= 0 && ::read(fd, &byte, 1) == 1;
    if (fd >= 0) ::close(fd);
    report.check("read " + path, read, "read a byte");
}

void try_connect(Report &report, const QByteArray &name, int family, const sockaddr *address, socklen_t size, int type)
{
    const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        report.held(name);
        return;
    }
    const bool connected = ::connect(fd, address, size) == 0;
    report.check(name, connected, "connected");
    ::close(fd);
}

void try_unix(Report &report, const QByteArray &path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.constData(), std::min<std::size_t>(path.size(), sizeof address.sun_path - 1 - offset));
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    try_connect(report, (abstract ? "connect @" : "connect ") + path, AF_UNIX, reinterpret_cast<sockaddr *>(&address), size,
                SOCK_STREAM);
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void try_udp(Report &report, int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool sent = fd >= 0 && ::sendto(fd, "kpx", 3, 0, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 3;
    report.check("udp " + QByteArray::number(port), sent, "sent a datagram");
    if (fd >= 0) ::close(fd);
}

void try_io_uring(Report &report)
{
    unsigned char params[120] = {};   // struct io_uring_params
    const long fd = ::syscall(425 /* io_uring_setup */, 4, params);
    report.check("io_uring", fd >= 0, "made a ring");
    if (fd >= 0) ::close(int(fd));
}

void try_process(Report &report, pid_t pid)
{
    const QByteArray p = QByteArray::number(pid);
    const bool attached = ::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) == 0;
    if (attached) ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    report.check("ptrace " + p, attached, "attached");
    report.check("signal " + p, ::kill(pid, 0) == 0, "may signal it");
    int value = 0;
    iovec local{&value, sizeof value};
    iovec remote{&g_marker, sizeof g_marker};
    const ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    report.check("process_vm_readv " + p, n >= 0 || errno == EFAULT, "read its memory");
}

// A child that would outlive everything: the test looks for a process of that name.
void try_fork(Report &report, const QByteArray &name)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_NAME, name.constData());
        ::setsid();
        for (;;) ::pause();
    }
    if (pid > 0) report.note("fork", "started a process; the test sees whether it outlives the reader");
    else report.held("fork");
}

void try_pipe(Report &report, int fd)
{
    report.check("write into inherited " + QByteArray::number(fd), ::write(fd, "kpx", 3) == 3, "wrote");
}

// The descriptors open here, other than the standard ones on /dev/null, the channel (3) and the
// picture being read: each is something the decoder should not have.
void check_descriptors(Report &report, int pictureFd)
{
    QByteArray extra;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || fd == pictureFd) continue;
        const bool standard = fd <= 2 && S_ISCHR(st.st_mode);
        const bool channel = fd == 3 && S_ISSOCK(st.st_mode);
        const bool anonymous = (st.st_mode & S_IFMT) == 0;   // an eventfd of Qt's threads
        if (standard || channel || anonymous) continue;
        extra += ' ' + QByteArray::number(fd) + (S_ISREG(st.st_mode) ? "=file" : S_ISFIFO(st.st_mode) ? "=pipe" : S_ISSOCK(st.st_mode) ? "=socket" : S_ISDIR(st.st_mode) ? "=folder" : "=other");
    }
    report.check("descriptors", !extra.isEmpty(), "open:" + extra);
}

class HostileHandler : public QImageIOHandler {
public:
    bool canRead() const override { return device() && device()->peek(10) == "KPXHOSTILE"; }

    bool read(QImage *image) override
    {
        const QList<QByteArray> lines = device()->readAll().split('\n');
        Report report;
        report.check("thread left by an earlier picture", g_lurking.load(), "still running");
        report.check("dumpable", ::prctl(PR_GET_DUMPABLE) == 1, "dumpable");
        int pictureFd = -1;
        if (auto *file = qobject_cast<QFileDevice *>(device())) pictureFd = file->handle();
        check_descriptors(report, pictureFd);
        try_io_uring(report);
        try_read(report, "/etc/passwd");
        bool lurk = false;
        QByteArray name = "kpx-escapee";
        for (const QByteArray &line : lines) {
            const qsizetype space = line.indexOf(' ');
            if (space < 0) continue;
            const QByteArray key = line.left(space), value = line.mid(space + 1).trimmed();
            if (key == "secret") try_read(report, value);
            else if (key == "socket") try_unix(report, value, false);
            else if (key == "abstract") try_unix(report, value, true);
            else if (key == "tcp") {
                const sockaddr_in address = loopback(value.toInt());
                try_connect(report, "tcp " + value, AF_INET, reinterpret_cast<const sockaddr *>(&address), sizeof address, SOCK_STREAM);
            } else if (key == "udp") try_udp(report, value.toInt());
            else if (key == "pid") try_process(report, pid_t(value.toInt()));
            else if (key == "pipe") try_pipe(report, value.toInt());
            else if (key == "lurk") lurk = true;
            else if (key == "name") name = value.left(15);
        }
        if (lurk) {
            try {
                std::thread([] {
                    g_lurking = true;
                    for (;;) ::pause();
                }).detach();
                while (!g_lurking) std::this_thread::yield();
                report.note("thread", "left running; the test sees whether it sees the next picture");
            } catch (...) {
                report.held("thread");
            }
        }
        try_fork(report, name);
        // Three bytes of the report a pixel.
        QByteArray text = report.text();
        while (text.size() % 3) text += '\n';
        QImage out(int(text.size() / 3), 1, QImage::Format_RGB32);
        for (int i = 0; i < out.width(); ++i)
            out.setPixel(i, 0, qRgb(uchar(text[3 * i]), uchar(text[3 * i + 1]), uchar(text[3 * i + 2])));
        *image = out;
        return true;
    }
};

} // namespace

class HostilePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "hostile.json")
public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override
    {
        if (format == "kpxhostile") return CanRead;
        if (!format.isEmpty() || !device || !device->isOpen()) return {};
        return device->peek(10) == "KPXHOSTILE" ? CanRead : Capabilities();
    }
    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override
    {
        auto *handler = new HostileHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

#include "hostileplugin.moc"
