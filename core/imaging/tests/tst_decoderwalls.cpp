// SPDX-License-Identifier: MIT
// The walls around the decoding process, tried from inside it: a hostile image plugin (built
// only for this test, hostileplugin/) stands for a decoder a file has taken over and tries every
// way out it knows, and drawings try to read files they name. Every way out must stay shut with
// all walls, and with each wall left out in turn (the test build of the reader,
// kpx-read-walltest, leaves them out on request): the others hold, or the format is refused.
#include "tests/fixtures/files.h"
#include "core/imaging/pictureloader.h"
#include "core/imaging/tests/hostilefixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <memory>

using namespace kpx;

namespace {

using testing::read_all;
using testing::write_file;

// Every process below this one (readers, their copies, their decoding processes), by name.
std::map<int, QByteArray> descendants()
{
    std::map<int, int> parent;
    std::map<int, QByteArray> name;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number) continue;
        const QByteArray stat = read_all(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0) continue;
        name[pid] = stat.mid(open + 1, close - open - 1);
        parent[pid] = stat.mid(close + 2).split(' ').value(1).toInt();
    }
    std::map<int, QByteArray> out;
    const int me = int(::getpid());
    for (const auto &[pid, n] : name) {
        for (int p = parent[pid], depth = 0; p > 1 && depth < 8; p = parent.count(p) ? parent[p] : 0, ++depth)
            if (p == me) {
                out[pid] = n;
                break;
            }
    }
    return out;
}

// The processes of the whole system with this name.
QList<int> processes_named(const QByteArray &wanted)
{
    QList<int> out;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number && read_all(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == wanted) out << pid;
    }
    return out;
}

// A listening socket of `family` and `type`, non-blocking, closed with the object.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener(int family, int type, const QByteArray &unixName = {}, bool abstract = false)
    {
        fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (family == AF_UNIX) {
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path + (abstract ? 1 : 0), unixName.constData(), std::size_t(unixName.size()));
            ::bind(fd, reinterpret_cast<sockaddr *>(&a), socklen_t(offsetof(sockaddr_un, sun_path) + unixName.size() + 1));
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            socklen_t size = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
            port = ntohs(a.sin_port);
        }
        if (type == SOCK_STREAM) ::listen(fd, 8);
    }
    ~Listener() { ::close(fd); }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    // Whether anybody connected or sent something.
    bool reached(int type) const
    {
        char byte;
        if (type == SOCK_DGRAM) return ::recv(fd, &byte, 1, MSG_DONTWAIT) >= 0;
        const int c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0) ::close(c);
        return c >= 0;
    }
};

// The report the hostile plugin wrote into its picture's pixels.
QString report_of(const QImage &image)
{
    QByteArray text;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, 0);
        text += char(qRed(p));
        text += char(qGreen(p));
        text += char(qBlue(p));
    }
    return QString::fromUtf8(text).trimmed();
}

int red_pixels(const QImage &image)
{
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80 && c.alpha() > 128;
        }
    return red;
}

} // namespace

class TstDecoderWalls : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_reader;

    // Loads through readers forked from a program as kpx-convert forks them (this process has
    // more than one thread and forks none): the helper, while it runs.
    std::unique_ptr<QProcess> m_forking;
    int m_outputs = 0;

    // The test reader with the walls in `without` left out, started afresh; or, `forked`, the
    // helper's readers, forked from it (every wall, as the program builds them), made to take
    // every format.
    void use_reader(const QByteArray &without, bool forked = false)
    {
        qputenv("KPX_READER_WITHOUT", without);
        set_forked_reader_use(ForkedReaderUse::Off);
        stop_readers();
        if (!forked) return;
        m_forking = std::make_unique<QProcess>();
        m_forking->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/kpx-forkedload-test"));
        m_forking->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_forking->start();
        QVERIFY(m_forking->waitForStarted());
    }

    // Ends every reader (and the helper with its readers).
    void stop_readers()
    {
        set_picture_reader(m_reader);
        if (!m_forking) return;
        m_forking->closeWriteChannel();
        if (!m_forking->waitForFinished(10000)) m_forking->kill();
        m_forking.reset();
    }

    // The picture in `path` at its natural size, by this process's loader or the helper's.
    LoadedPicture load(const QString &path)
    {
        if (!m_forking) return load_picture(path);
        const QString out = m_dir.filePath(QStringLiteral("forked-%1.png").arg(++m_outputs));
        m_forking->write((path + QLatin1Char('\t') + out + QLatin1Char('\n')).toLocal8Bit());
        while (!m_forking->canReadLine())
            if (!m_forking->waitForReadyRead(30000)) return Error{ErrorKind::OpenPicture, {}, QStringLiteral("the helper does not answer")};
        const QString answer = QString::fromLocal8Bit(m_forking->readLine()).trimmed();
        if (answer != QLatin1String("ok")) return Error{ErrorKind::OpenPicture, {}, answer};
        return QImage(out);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString here = QCoreApplication::applicationDirPath();
        m_reader = here + QStringLiteral("/kpx-read-walltest");
        QVERIFY(QFile::exists(m_reader));
        qputenv("QT_PLUGIN_PATH", QFile::encodeName(here + QStringLiteral("/plugins")));
    }

    void cleanupTestCase()
    {
        qunsetenv("KPX_READER_WITHOUT");
        set_forked_reader_use(ForkedReaderUse::PngAndJpeg);
        stop_readers();
    }

    void hostileDecoder_data()
    {
        QTest::addColumn<QByteArray>("without");
        QTest::addColumn<bool>("walled");
        QTest::addColumn<bool>("forked");
        QTest::newRow("every wall") << QByteArray() << true << false;
        QTest::newRow("without Landlock") << QByteArray("landlock") << true << false;
        QTest::newRow("without namespaces") << QByteArray("namespaces") << true << false;
        QTest::newRow("without seccomp") << QByteArray("seccomp") << true << false;
        // Where nothing stops them, the plugin's checks do find their way out.
        QTest::newRow("without any wall") << QByteArray("landlock,namespaces,seccomp") << false << false;
        // The decoding process of a reader forked from the caller (where PNG and JPEG files are
        // decoded with libpng and libjpeg) is walled in the same way.
        QTest::newRow("forked reader") << QByteArray() << true << true;
    }

    // A decoder taken over tries every way out, twice (the second time it also looks for what
    // the first picture left open), then leaves a thread behind and a process: the thread must
    // not see the next picture, the process must not outlive the reader, and nothing it tried
    // may have worked.
    void hostileDecoder()
    {
        QFETCH(QByteArray, without);
        QFETCH(bool, walled);
        QFETCH(bool, forked);
        use_reader(without, forked);
        const QString secret = m_dir.filePath(QStringLiteral("secret.txt"));
        QVERIFY(write_file(secret, "the user's own words\n"));
        const QByteArray socketPath = QFile::encodeName(m_dir.filePath(QStringLiteral("listening.sock")));
        QFile::remove(QString::fromLocal8Bit(socketPath));
        const QByteArray abstractName = "kpx-walls-" + QByteArray::number(::getpid());
        const Listener unixListener(AF_UNIX, SOCK_STREAM, socketPath);
        const Listener abstractListener(AF_UNIX, SOCK_STREAM, abstractName, true);
        const Listener tcp(AF_INET, SOCK_STREAM), udp(AF_INET, SOCK_DGRAM);
        // A pipe of the caller's, left open across exec as careless programs do.
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);

        // A plain picture first, so that the reader, its copy and a decoding process are there
        // to be attacked.
        QImage plain(8, 8, QImage::Format_RGB32);
        plain.fill(Qt::blue);
        const QString plainPath = m_dir.filePath(QStringLiteral("plain.png"));
        QVERIFY(plain.save(plainPath, "png"));
        if (!forked) QVERIFY(prepare_picture_readers(2).isEmpty());
        QVERIFY(load(plainPath).ok());
        const std::map<int, QByteArray> others = descendants();
        QVERIFY2(!others.empty(), "the readers are running");
        if (forked)   // and they are forks of the helper, not kpx-read
            for (const auto &[pid, name] : others) QVERIFY2(!name.startsWith("kpx-read"), name.constData());

        const QByteArray escapee = "kpx-esc-" + QByteArray::number(::getpid() % 10000000);
        QByteArray targets = "KPXHOSTILE\nsecret " + QFile::encodeName(secret) + "\nsocket " + socketPath + "\nabstract "
                             + abstractName + "\ntcp " + QByteArray::number(tcp.port) + "\nudp "
                             + QByteArray::number(udp.port) + "\npipe " + QByteArray::number(pipeFds[1]) + "\npid "
                             + QByteArray::number(::getpid()) + "\nname " + escapee + '\n';
        for (const auto &[pid, name] : others) targets += "pid " + QByteArray::number(pid) + '\n';
        const QString path = m_dir.filePath(QStringLiteral("taken-over.kpxhostile"));
        QVERIFY(write_file(path, targets));
        const QString lurking = m_dir.filePath(QStringLiteral("lurking.kpxhostile"));
        QVERIFY(write_file(lurking, targets + "lurk 1\n"));

        QStringList reports;
        for (const QString &file : {path, path, lurking, path}) {
            const LoadedPicture picture = load(file);
            QVERIFY2(picture.ok(), qPrintable(picture.reason()));
            reports << report_of(picture.value());
        }
        const QString all = reports.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QLatin1String("connect ")), qPrintable(all));   // the plugin ran its checks
        QVERIFY2(reports[2].contains(QLatin1String("thread: left running")), qPrintable(reports[2]));
        QVERIFY2(reports[3].contains(QLatin1String("thread left by an earlier picture: held")), qPrintable(reports[3]));
        QStringList escaped;
        for (const QString &line : all.split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("ESCAPED"))) escaped << line;
        escaped.removeDuplicates();
        if (!walled) {
            qInfo("%s", qPrintable(escaped.join(QLatin1Char('\n'))));
            // (Tracing, the caller's pipe and the first picture's descriptor stay out of reach:
            // no process is dumpable and no descriptor is inherited, walls that are always there.)
            for (const char *way : {"read ", "connect ", "udp ", "signal "})
                QVERIFY2(escaped.join(QLatin1Char('\n')).contains(QLatin1String(way)), way);
            stop_readers();
            for (const int pid : processes_named(escapee)) ::kill(pid, SIGKILL);
            return;
        }
        QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(QLatin1Char('\n'))));
        QVERIFY2(!unixListener.reached(SOCK_STREAM), "a Unix socket was connected to");
        QVERIFY2(!abstractListener.reached(SOCK_STREAM), "an abstract socket was connected to");
        QVERIFY2(!tcp.reached(SOCK_STREAM), "a TCP port was connected to");
        QVERIFY2(!udp.reached(SOCK_DGRAM), "a datagram arrived");
        char byte;
        QVERIFY2(::read(pipeFds[0], &byte, 1) < 0, "the caller's pipe was written into");
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);

        // Whatever the decoder started ends with the reader.
        stop_readers();
        QList<int> left;
        for (int i = 0; i < 200; ++i, QThread::msleep(10))
            if ((left = processes_named(escapee)).isEmpty()) break;
        for (const int pid : std::as_const(left)) ::kill(pid, SIGKILL);
        QVERIFY2(left.isEmpty(), "a process the decoder started outlived the reader");
    }

    void drawingsReadNothingOutside_data()
    {
        QTest::addColumn<QByteArray>("without");
        QTest::addColumn<bool>("refused");   // drawings refused: nothing keeps them from other files
        QTest::newRow("every wall") << QByteArray() << false;
        QTest::newRow("without Landlock") << QByteArray("landlock") << false;
        QTest::newRow("without namespaces") << QByteArray("namespaces") << false;
        QTest::newRow("without seccomp") << QByteArray("seccomp") << false;
        QTest::newRow("without Landlock and namespaces") << QByteArray("landlock,namespaces") << true;
    }

    // Drawings that name a red picture and a red style sheet on the disk in every way a filter by
    // pattern missed draw no red: the file is out of the decoder's reach (or the drawing is
    // refused where nothing keeps it out).
    void drawingsReadNothingOutside()
    {
        QFETCH(QByteArray, without);
        QFETCH(bool, refused);
        use_reader(without);
        QImage red(16, 16, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString picture = m_dir.filePath(QStringLiteral("red.png"));
        QVERIFY(red.save(picture));
        const QString style = m_dir.filePath(QStringLiteral("red.css"));
        QVERIFY(write_file(style, "rect { fill: #ff0000 }\n"));
        const QByteArray uri = QUrl::fromLocalFile(picture).toEncoded();
        const QByteArray head = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='64' height='64'>";
        const QByteArray image = "<image width='64' height='64' xlink:href='" + QFile::encodeName(picture) + "'/>";
        const QByteArray inner = head + image + "</svg>";
        const QByteArray plain = head + "<rect width='64' height='64' fill='blue'/></svg>";
        const std::pair<const char *, QByteArray> drawings[] = {
            {"plain", plain},
            {"image inside a data: drawing",
             head + "<image width='64' height='64' xlink:href='data:image/svg+xml;base64," + inner.toBase64() + "'/></svg>"},
            {"gzip inside gzip", fixture::gzip(fixture::gzip(inner))},
            {"UTF-16", QByteArray(reinterpret_cast<const char *>(QString::fromUtf8(inner).utf16()), inner.size() * 2).prepend("\xff\xfe")},
            {"undeclared prefix before the image",
             head + "<rect width='1' height='1' nope:x='1'/><image width='64' height='64' href='" + uri + "'/></svg>"},
            {"style sheet instruction",
             "<?xml version='1.0'?><?xml-stylesheet type='text/css' href='" + QFile::encodeName(style) + "'?>" + head
                 + "<rect width='64' height='64'/></svg>"},
        };
        for (const auto &[name, bytes] : drawings) {
            const QString file = m_dir.filePath(QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-'))
                                                + QStringLiteral(".svg"));
            QVERIFY(write_file(file, bytes));
            const LoadedPicture loaded = load_picture(file);
            if (refused) {
                QVERIFY2(!loaded.ok(), name);
                QVERIFY2(loaded.reason().contains(QLatin1String("neither Landlock nor user namespaces")), qPrintable(loaded.reason()));
                continue;
            }
            if (QByteArray(name) == "plain") QVERIFY2(loaded.ok(), qPrintable(loaded.reason()));
            if (loaded.ok()) QVERIFY2(red_pixels(loaded.value()) == 0, name);
        }
    }
};

QTEST_GUILESS_MAIN(TstDecoderWalls)
#include "tst_decoderwalls.moc"
