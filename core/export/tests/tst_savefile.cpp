// SPDX-License-Identifier: MIT
// Writing files all or nothing: a write that fails anywhere (a file-size limit, a full disk)
// leaves the old file byte for byte, no temporary file, and names the cause in the system's
// words; links and special files are treated as documented in savefile.h.
#include "tests/fixtures/files.h"
#include "tests/fixtures/sizelimit.h"
#include "core/export/savefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kpx;

namespace {

using testing::read_all;
using testing::write_all;

// save_bytes in a child process whose files may grow to `limit` bytes, with SIGXFSZ as a shell
// leaves it after `ulimit -f` (its default action ends the process) or ignored as after
// `trap "" XFSZ`; returns its answer.
QString saveUnderSizeLimit(const QString &path, const QByteArray &bytes, rlim_t limit, bool signalIgnored = false)
{
    return testing::run_under_file_size_limit(limit, [&] {
        std::signal(SIGXFSZ, signalIgnored ? SIG_IGN : SIG_DFL);
        return save_bytes(path, bytes).reason();
    });
}

} // namespace

class TstSaveFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System); }

private slots:
    void init()
    {
        for (const QString &name : entries()) {
            QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(path(name));
        }
    }

    void writesAndReplacesKeepingPermissions()
    {
        QVERIFY(save_bytes(path("new.ans"), "first").reason().isEmpty());
        QCOMPARE(read_all(path("new.ans")), QByteArray("first"));
        const QFile::Permissions chosen = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(path("new.ans"), chosen));
        QVERIFY(save_bytes(path("new.ans"), "second, longer").reason().isEmpty());
        QCOMPARE(read_all(path("new.ans")), QByteArray("second, longer"));
        QCOMPARE(QFile::permissions(path("new.ans")) & ~(QFile::ReadUser | QFile::WriteUser), chosen);
        QVERIFY(save_bytes(path("new.ans"), QByteArray()).reason().isEmpty());
        QCOMPARE(read_all(path("new.ans")), QByteArray());
        QCOMPARE(entries(), QStringList{"new.ans"});
    }

    // Small outputs used to fail inside a buffer flush that was reported as success.
    void sizeLimitKeepsOldFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        QTest::newRow("5 KB over 2 KB (under Qt's write buffer)") << 5000 << 2048;
        QTest::newRow("100 KB over 2 KB") << 100000 << 2048;
        QTest::newRow("1 byte over nothing") << 1 << 0;
        QTest::newRow("just one byte too many") << 4097 << 4096;
    }

    // With the signal ignored beforehand, the same holds.
    void sizeLimitWithSignalIgnored()
    {
        write_all(path("out.ans"), "old");
        QCOMPARE(saveUnderSizeLimit(path("out.ans"), QByteArray(5000, 'x'), 2048, true), QStringLiteral("File too large"));
        QCOMPARE(read_all(path("out.ans")), QByteArray("old"));
        QCOMPARE(entries(), QStringList{"out.ans"});
    }

    // The temporary name fits beside names up to the longest a file may have; a file being
    // written is never readable by more users than the finished one.
    void longNamesAndModeWhileWriting()
    {
        for (const int length : {240, 245, 250, 255}) {
            const QString name = QString(length - 4, QLatin1Char('n')) + QStringLiteral(".ans");
            QVERIFY2(save_bytes(path(name), "x").reason().isEmpty(), qPrintable(QString::number(length)));
            QCOMPARE(read_all(path(name)), QByteArray("x"));
            QVERIFY(QFile::remove(path(name)));
        }
        const QString accented = QString(120, QChar(0xE9)) + QStringLiteral(".ans");   // 245 bytes in UTF-8
        QVERIFY(save_bytes(path(accented), "x").reason().isEmpty());
        QVERIFY(QFile::remove(path(accented)));
        write_all(path("private.ans"), "old");
        QVERIFY(QFile::setPermissions(path("private.ans"), QFile::ReadOwner | QFile::WriteOwner));
        // The temporary file is looked at while a large write is in progress.
        std::atomic<bool> done{false};
        QString answer;
        std::thread writer([&] {
            answer = save_bytes(path("private.ans"), QByteArray(64 << 20, 'y')).reason();
            done = true;
        });
        QList<mode_t> seen;
        while (!done) {
            for (const QString &name : entries()) {
                struct stat st;
                if (name.contains(QLatin1String(".kpx-")) && ::stat(QFile::encodeName(path(name)).constData(), &st) == 0)
                    seen += st.st_mode & 0777;
            }
        }
        writer.join();
        QVERIFY(answer.isEmpty());
        for (const mode_t mode : seen) QCOMPARE(mode & 077, mode_t(0));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path("private.ans")).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(entries(), QStringList{"private.ans"});
    }

    // A writer ended by a signal while its temporary file is being written: SIGINT, SIGTERM and
    // SIGHUP remove the file on the way out, and the process still ends by that signal. SIGKILL
    // cannot be caught: what it leaves is removed by a later write of the same name once it is
    // certainly abandoned (nobody holds its lock, unchanged for five minutes), not before.
    void killedWriter_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("left");
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGKILL") << int(SIGKILL) << true;
    }

    void killedWriter()
    {
        QFETCH(int, signal);
        QFETCH(bool, left);
        write_all(path("out.ans"), "old");
        const QByteArray big(256 << 20, 'y');
        const pid_t child = ::fork();
        if (child == 0) {
            for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);   // as a program starts
            for (;;) (void)save_bytes(path("out.ans"), big);
        }
        auto temporaries = [this] { return entries().filter(QStringLiteral("out.ans.kpx-")); };
        for (int i = 0; i < 20000 && temporaries().isEmpty(); ++i) ::usleep(500);
        ::kill(child, signal);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), signal);
        if (!left) {
            QCOMPARE(entries(), QStringList{"out.ans"});
            return;
        }
        const QStringList abandoned = temporaries();
        QCOMPARE(abandoned.size(), 1);
        QVERIFY(save_bytes(path("out.ans"), "new").ok());
        QCOMPARE(temporaries(), abandoned);   // too recent to be judged
        const timespec longAgo[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path(abandoned.first())).constData(), longAgo, 0), 0);
        QVERIFY(save_bytes(path("out.ans"), "newer").ok());
        QCOMPARE(entries(), QStringList{"out.ans"});
        QCOMPARE(read_all(path("out.ans")), QByteArray("newer"));
    }

    void abandonedTemporariesOnlyOfTheNameWritten_data()
    {
        QTest::addColumn<bool>("deferred");   // the clean-up of a batch, after its writes
        QTest::newRow("after the write") << false;
        QTest::newRow("after a batch") << true;
    }

    // Only this program's temporary files of the name written are ever removed, and only
    // abandoned ones: not one a writer holds, not another name's, not a name merely like them,
    // not a link or a folder.
    void abandonedTemporariesOnlyOfTheNameWritten()
    {
        QFETCH(bool, deferred);
        const QStringList kept = {"other.ans.kpx-abc", "out.ans.kpx-ABC", "out.ans.kpx-abcdefg", "out.ans.kpx-",
                                  "out.ans.kpx-held", "out.ans.kpx-new", "out.ans.kpx-lnk", "out.ans.kpx-dir",
                                  "xout.ans.kpx-abc", "out.ansx.kpx-abc"};
        const timespec longAgo[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
        for (const QString &name : kept + QStringList{"out.ans.kpx-a1", "out.ans.kpx-zz9zz9"}) {
            if (name.endsWith(QLatin1String("-lnk"))) {
                QVERIFY(QFile::link(path("other.ans.kpx-abc"), path(name)));
            } else if (name.endsWith(QLatin1String("-dir"))) {
                QVERIFY(QDir(m_dir.path()).mkdir(name));
            } else {
                write_all(path(name), "partial");
            }
            if (!name.endsWith(QLatin1String("-new")))
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path(name)).constData(), longAgo, AT_SYMLINK_NOFOLLOW), 0);
        }
        const int held = ::open(QFile::encodeName(path("out.ans.kpx-held")).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);   // a writer at work
        if (deferred) {
            // A second folder of the batch, with an abandoned file of its name and one of another.
            const QString sub = path("sub");
            QVERIFY(QDir(sub).removeRecursively() && QDir(m_dir.path()).mkdir("sub"));
            for (const char *name : {"other.ans.kpx-old", "x.ans.kpx-old"}) {
                write_all(sub + "/" + name, "partial");
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(sub + "/" + name).constData(), longAgo, 0), 0);
            }
            const QStringList before = entries();
            QVERIFY(save_bytes(path("out.ans"), "x", LeftoverScan::Deferred).ok());
            QVERIFY(save_bytes(sub + "/other.ans", "y", LeftoverScan::Deferred).ok());
            QStringList after = entries();
            after.removeOne("out.ans");
            QCOMPARE(after, before);   // nothing removed yet
            remove_abandoned_temporaries({path("out.ans"), sub + "/other.ans"});
            QCOMPARE(QDir(sub).entryList(QDir::Files | QDir::Hidden), QStringList({"other.ans", "x.ans.kpx-old"}));
            QVERIFY(QDir(sub).removeRecursively());
        } else {
            QVERIFY(save_bytes(path("out.ans"), "x").ok());
        }
        ::close(held);
        QStringList expected = kept + QStringList{"out.ans"};
        expected.sort();
        QCOMPARE(entries(), expected);
        QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("out.ans.kpx-dir")));
    }

    void sizeLimitKeepsOldFile()
    {
        QFETCH(int, size);
        QFETCH(int, limit);
        const QByteArray old("old\r\n");
        write_all(path("out.ans"), old);
        const QString answer = saveUnderSizeLimit(path("out.ans"), QByteArray(size, 'x'), rlim_t(limit));
        QCOMPARE(answer, QStringLiteral("File too large"));
        QCOMPARE(read_all(path("out.ans")), old);
        QCOMPARE(entries(), QStringList{"out.ans"});
        // The same write without the limit goes through.
        QCOMPARE(saveUnderSizeLimit(path("out.ans"), QByteArray(size, 'x'), RLIM_INFINITY), QString());
        QCOMPARE(read_all(path("out.ans")).size(), size);
    }

    // A small full file system (needs root for the mount; skipped elsewhere).
    void fullDiskKeepsOldFile()
    {
        if (::geteuid() != 0) QSKIP("mounting a small file system needs root");
        const QString mountPoint = path("small");
        QVERIFY(QDir().mkpath(mountPoint));
        if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "kpx-test", mountPoint}) != 0) {
            QDir().rmdir(mountPoint);
            QSKIP("tmpfs cannot be mounted here");
        }
        const QString target = mountPoint + QStringLiteral("/out.pcb");
        write_all(target, "precious");
        // Over 64 KiB in one go, and what is left after a filler takes most of the room.
        const QString first = save_bytes(target, QByteArray(200 * 1024, 'x')).reason();
        write_all(mountPoint + QStringLiteral("/filler"), QByteArray(60 * 1024, 'f'));
        const QString second = save_bytes(target, QByteArray(8 * 1024, 'x')).reason();
        const QByteArray kept = read_all(target);
        const QStringList left = QDir(mountPoint).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QProcess::execute(QStringLiteral("umount"), {mountPoint});
        QDir().rmdir(mountPoint);
        QCOMPARE(first, QStringLiteral("No space left on device"));
        QCOMPARE(second, QStringLiteral("No space left on device"));
        QCOMPARE(kept, QByteArray("precious"));
        QCOMPARE(left, (QStringList{"filler", "out.pcb"}));
    }

    void refusalsNameTheCause_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "folder" << "Is a directory";
        QTest::newRow("missing folder") << "no/such/out.ans" << "No such file or directory";
        QTest::newRow("read-only file") << "locked.ans" << "Permission denied";
        QTest::newRow("link loop") << "loop" << "Too many levels of symbolic links";
    }

    void refusalsNameTheCause()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QVERIFY(QDir(m_dir.path()).mkpath("folder"));
        write_all(path("locked.ans"), "kept");
        QVERIFY(QFile::setPermissions(path("locked.ans"), QFile::ReadOwner | QFile::ReadUser));
        QVERIFY(QFile::link("loop", path("loop")));
        const QStringList before = entries();
        QCOMPARE(save_bytes(path(name), "new").reason(), reason);
        QCOMPARE(entries(), before);
        QCOMPARE(read_all(path("locked.ans")), QByteArray("kept"));
        QDir(m_dir.path()).rmdir("folder");
    }

    void symbolicLinkKeptAndTargetReplaced()
    {
        QVERIFY(QDir(m_dir.path()).mkdir("real"));
        write_all(path("real/pic.ans"), "old");
        QVERIFY(QFile::link("real/pic.ans", path("link.ans")));
        QVERIFY(save_bytes(path("link.ans"), "new").reason().isEmpty());
        QVERIFY(QFileInfo(path("link.ans")).isSymLink());
        QCOMPARE(read_all(path("real/pic.ans")), QByteArray("new"));
        QCOMPARE(QDir(path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"pic.ans"});
        // A link to a file not yet there creates it.
        QVERIFY(QFile::link("real/later.ans", path("dangling.ans")));
        QVERIFY(save_bytes(path("dangling.ans"), "made").reason().isEmpty());
        QVERIFY(QFileInfo(path("dangling.ans")).isSymLink());
        QCOMPARE(read_all(path("real/later.ans")), QByteArray("made"));
        QFile::remove(path("real/pic.ans"));
        QFile::remove(path("real/later.ans"));
        QDir(m_dir.path()).rmdir("real");
    }

    void hardLinkIsBroken()
    {
        write_all(path("a.ans"), "old");
        QCOMPARE(::link(QFile::encodeName(path("a.ans")).constData(), QFile::encodeName(path("b.ans")).constData()), 0);
        QVERIFY(same_file(path("a.ans"), path("b.ans")));
        QVERIFY(save_bytes(path("a.ans"), "new").reason().isEmpty());
        QCOMPARE(read_all(path("a.ans")), QByteArray("new"));
        QCOMPARE(read_all(path("b.ans")), QByteArray("old"));
        QVERIFY(!same_file(path("a.ans"), path("b.ans")));
    }

    void devicesWrittenInPlace()
    {
        QVERIFY(save_bytes(QStringLiteral("/dev/null"), "anything").reason().isEmpty());
        QCOMPARE(save_bytes(QStringLiteral("/dev/full"), "anything").reason(), QStringLiteral("No space left on device"));
        QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
        QVERIFY(!QFileInfo(QStringLiteral("/dev/null")).isFile());
    }

    // A batch's inputs looked up by what they are: through links and other spellings, the
    // first of two names of one file, nothing for a file that is not there or another file.
    void fileSet()
    {
        write_all(path("a.bmp"), "BM");
        write_all(path("b.bmp"), "BM");
        QVERIFY(QFile::link("a.bmp", path("link.bmp")));
        QCOMPARE(::link(QFile::encodeName(path("b.bmp")).constData(), QFile::encodeName(path("hard.ans")).constData()), 0);
        const FileSet inputs({path("missing.bmp"), path("a.bmp"), path("b.bmp"), path("link.bmp")});
        QCOMPARE(inputs.indexOf(path("a.bmp")), 1);
        QCOMPARE(inputs.indexOf(path("link.bmp")), 1);
        QCOMPARE(inputs.indexOf(m_dir.path() + "/./b.bmp"), 2);
        QCOMPARE(inputs.indexOf(path("hard.ans")), 2);
        QCOMPARE(inputs.indexOf(path("missing.bmp")), -1);
        write_all(path("other.bmp"), "BM");
        QCOMPARE(inputs.indexOf(path("other.bmp")), -1);
    }

    void sameFile()
    {
        write_all(path("pic.bmp"), "BM");
        write_all(path("other.bmp"), "BM");
        QVERIFY(QFile::link("pic.bmp", path("link.bmp")));
        QVERIFY(same_file(path("pic.bmp"), path("pic.bmp")));
        QVERIFY(same_file(path("pic.bmp"), path("link.bmp")));
        QVERIFY(same_file(path("pic.bmp"), m_dir.path() + "/././pic.bmp"));
        QVERIFY(!same_file(path("pic.bmp"), path("other.bmp")));
        QVERIFY(!same_file(path("pic.bmp"), path("missing.bmp")));
    }
};

QTEST_GUILESS_MAIN(TstSaveFile)
#include "tst_savefile.moc"
