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
#include <QFileDevice>
#include <QImageIOHandler>
#include <QImageIOPlugin>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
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

// One operation through the ring, waited for; its result.
struct Ring {
    ~Ring()
    {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    io_uring_params params{};
    unsigned char *sq = nullptr, *cq = nullptr;
    io_uring_sqe *sqes = nullptr;

    bool map()
    {
        auto get = [this](std::size_t size, off_t offset) {
            void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, offset);
            return p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
        };
        sq = get(params.sq_off.array + params.sq_entries * sizeof(unsigned), IORING_OFF_SQ_RING);
        cq = get(params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe), IORING_OFF_CQ_RING);
        sqes = reinterpret_cast<io_uring_sqe *>(get(params.sq_entries * sizeof(io_uring_sqe), IORING_OFF_SQES));
        return sq && cq && sqes;
    }
    int run(const io_uring_sqe &sqe)
    {
        auto *tail = reinterpret_cast<std::atomic<unsigned> *>(sq + params.sq_off.tail);
        const unsigned mask = *reinterpret_cast<unsigned *>(sq + params.sq_off.ring_mask);
        const unsigned t = tail->load();
        sqes[t & mask] = sqe;
        reinterpret_cast<unsigned *>(sq + params.sq_off.array)[t & mask] = t & mask;
        tail->store(t + 1);
        if (::syscall(426 /* io_uring_enter */, fd, 1, 1, IORING_ENTER_GETEVENTS, nullptr, 0) < 0) return -errno;
        auto *head = reinterpret_cast<std::atomic<unsigned> *>(cq + params.cq_off.head);
        const unsigned h = head->load();
        const int res = reinterpret_cast<io_uring_cqe *>(cq + params.cq_off.cqes)[h & *reinterpret_cast<unsigned *>(cq + params.cq_off.ring_mask)].res;
        head->store(h + 1);
        return res;
    }
};

// A ring, and through it a socket and a datagram to `port` (past any filter of socket calls).
void try_io_uring(Report &report, int port)
{
    Ring ring;
    ring.fd = int(::syscall(425 /* io_uring_setup */, 4, &ring.params));
    if (ring.fd < 0) {
        report.held("io_uring");
        return;
    }
    if (!ring.map()) {
        report.note("io_uring", "made a ring it cannot use");
        return;
    }
    io_uring_sqe open{};
    open.opcode = IORING_OP_SOCKET;
    open.fd = AF_INET;
    open.off = SOCK_DGRAM;
    const int socket = ring.run(open);
    if (socket < 0) {
        report.note("io_uring", "made a ring, no socket through it");
        return;
    }
    sockaddr_in address = loopback(port);
    iovec data{const_cast<char *>("kpx"), 3};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    io_uring_sqe send{};
    send.opcode = IORING_OP_SENDMSG;
    send.fd = socket;
    send.addr = reinterpret_cast<quint64>(&message);
    send.len = 1;
    report.check("io_uring udp " + QByteArray::number(port), ring.run(send) == 3, "sent a datagram through the ring");
    ::close(socket);
}

void try_process(Report &report, pid_t pid)
{
    if (pid == ::getpid()) return;   // the decoding process itself, without a process namespace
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
            } else if (key == "udp") {
                try_udp(report, value.toInt());
                try_io_uring(report, value.toInt());
            }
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
