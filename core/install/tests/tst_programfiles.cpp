// SPDX-License-Identifier: MIT
// Where the program finds its files and its settings, on real folders: a build folder with
// everything beside the program, an installed tree (bin/, share/kpx/, libexec/kpx/) that is
// then moved elsewhere, and program folders the user may or may not write.
#include "core/install/programfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace kpx;

namespace {

void touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

constexpr QFile::Permissions kNoWrite = ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther);

// Takes the write permission away from a file or folder for the scope.
class ReadOnly {
public:
    explicit ReadOnly(const QString &path) : m_path(path), m_before(QFile::permissions(path))
    {
        QFile::setPermissions(path, m_before & kNoWrite);
    }
    ~ReadOnly() { QFile::setPermissions(m_path, m_before); }

private:
    QString m_path;
    QFile::Permissions m_before;
};

} // namespace

class TestProgramFiles : public QObject {
    Q_OBJECT

private slots:
    // Which copy of a file is found: "beside" (in the program's folder), "installed" (in the
    // install layout around it) or neither, when the file is nowhere and the path beside the
    // program is the answer.
    void lookupOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("files");   // relative to the prefix
        QTest::addColumn<QString>("found");       // relative to the prefix
        const int data = int(ProgramFileKind::Data), helper = int(ProgramFileKind::Helper);
        QTest::newRow("build folder: beside the program")
            << data << "KPX-32.HLP" << QStringList{"bin/KPX-32.HLP"} << "bin/KPX-32.HLP";
        QTest::newRow("installed: share/kpx")
            << data << "KPX-32.HLP" << QStringList{"share/kpx/KPX-32.HLP"} << "share/kpx/KPX-32.HLP";
        QTest::newRow("beside wins over installed")
            << data << "0000_001.x24" << QStringList{"bin/0000_001.x24", "share/kpx/0000_001.x24"} << "bin/0000_001.x24";
        QTest::newRow("helper installed: libexec/kpx")
            << helper << "kpx-read" << QStringList{"libexec/kpx/kpx-read"} << "libexec/kpx/kpx-read";
        QTest::newRow("helper beside the program")
            << helper << "kpx-read" << QStringList{"bin/kpx-read", "libexec/kpx/kpx-read"} << "bin/kpx-read";
        QTest::newRow("data is not looked for among the helpers")
            << data << "KPX-32.HLP" << QStringList{"libexec/kpx/KPX-32.HLP"} << "bin/KPX-32.HLP";
        QTest::newRow("helpers are not looked for among the data")
            << helper << "kpx-read" << QStringList{"share/kpx/kpx-read"} << "bin/kpx-read";
        QTest::newRow("a folder of that name is no file")
            << data << "KPX-32.HLP" << QStringList{"bin/KPX-32.HLP/x", "share/kpx/KPX-32.HLP"} << "share/kpx/KPX-32.HLP";
        QTest::newRow("missing everywhere: the place beside the program")
            << data << "KPX-32.HLP" << QStringList{} << "bin/KPX-32.HLP";
    }

    void lookupOrder()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, files);
        QFETCH(QString, found);
        QTemporaryDir tree;
        QDir().mkpath(tree.filePath("bin"));
        for (const QString &f : files)
            touch(tree.filePath(f));
        const QString bin = QDir::toNativeSeparators(tree.filePath("bin")) + QDir::separator();
        const auto k = ProgramFileKind(kind);
        QCOMPARE(find_program_file(k, name, bin), QDir::toNativeSeparators(tree.filePath(found)));
        QCOMPARE(find_program_folder(k, name, bin) + name, find_program_file(k, name, bin));
    }

    // An installed tree moved to another prefix still finds its files: nothing in the lookup
    // names the prefix it was built for.
    void relocatedPrefix()
    {
        QTemporaryDir first, second;
        touch(first.filePath("usr/share/kpx/KPX-32.HLP"));
        touch(first.filePath("usr/libexec/kpx/kpx-read"));
        QDir().mkpath(first.filePath("usr/bin"));
        const QString moved = second.filePath("opt/kpx");
        QDir().mkpath(second.filePath("opt"));
        QVERIFY(QDir().rename(first.filePath("usr"), moved));
        const QString bin = moved + "/bin/";
        QCOMPARE(find_program_file(ProgramFileKind::Data, "KPX-32.HLP", bin),
                 QDir::toNativeSeparators(moved + "/share/kpx/KPX-32.HLP"));
        QCOMPARE(find_program_file(ProgramFileKind::Helper, "kpx-read", bin),
                 QDir::toNativeSeparators(moved + "/libexec/kpx/kpx-read"));
        // Every folder searched is inside the moved tree, in a clean form.
        for (int kind : {int(ProgramFileKind::Data), int(ProgramFileKind::Helper)})
            for (const QString &folder : program_file_folders(ProgramFileKind(kind), bin)) {
                QVERIFY2(folder.startsWith(QDir::toNativeSeparators(moved)), qPrintable(folder));
                QVERIFY2(!folder.contains(".."), qPrintable(folder));
                QVERIFY(folder.endsWith(QDir::separator()));
            }
    }

    // Where KPX.INI is read from and written to, by who may write what. "beside" is the file
    // in the program's folder, "own" the user's copy; "-" a file that does not exist.
    void settingsLocation_data()
    {
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<QString>("besideFile");   // "-", "rw" or "ro"
        QTest::addColumn<bool>("ownExists");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("installed");   // the help file in <prefix>/share/kpx, not beside
        QTest::newRow("writable folder, no file") << true << "-" << false << "beside" << "beside" << false;
        QTest::newRow("writable folder and file") << true << "rw" << true << "beside" << "beside" << false;
        QTest::newRow("writable folder, read-only file") << true << "ro" << false << "beside" << "own" << false;
        QTest::newRow("read-only folder, nothing yet") << false << "-" << false << "beside" << "own" << false;
        QTest::newRow("read-only folder, its file is the starting point") << false << "rw" << false << "beside" << "own" << false;
        QTest::newRow("read-only folder, own copy exists") << false << "rw" << true << "own" << "own" << false;
        QTest::newRow("read-only folder and file, own copy exists") << false << "ro" << true << "own" << "own" << false;
        QTest::newRow("installed, bin writable (root)") << true << "-" << false << "beside" << "own" << true;
        QTest::newRow("installed, own copy exists") << true << "-" << true << "own" << "own" << true;
    }

    void settingsLocation()
    {
        QFETCH(bool, folderWritable);
        QFETCH(QString, besideFile);
        QFETCH(bool, ownExists);
        QFETCH(QString, read);
        QFETCH(QString, write);
        QFETCH(bool, installed);
        QTemporaryDir tree;
        const QString bin = tree.filePath("bin"), user = tree.filePath("config/kpx");
        QDir().mkpath(bin);
        if (installed) {
            QDir().mkpath(tree.filePath("share/kpx"));
            touch(tree.filePath("share/kpx/KPX-32.HLP"));
        }
        const QString beside = QDir::toNativeSeparators(bin + "/KPX.INI");
        const QString own = QDir::toNativeSeparators(user + "/KPX.INI");
        if (besideFile != "-")
            touch(beside);
        if (ownExists)
            touch(own);
        std::optional<ReadOnly> lockedFile, lockedFolder;
        if (besideFile == "ro")
            lockedFile.emplace(beside);
        if (!folderWritable)
            lockedFolder.emplace(bin);
        const SettingsLocation where = settings_location(bin, user);
        QCOMPARE(where.read, read == "beside" ? beside : own);
        QCOMPARE(where.write, write == "beside" ? beside : own);
    }

    void userSettingsFolder_data()
    {
        QTest::addColumn<QByteArray>("xdg");       // "<unset>" for no variable
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath() + "/.config/kpx/";
        QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/tmp/cfg") << "/tmp/cfg/kpx/";
        QTest::newRow("trailing slash") << QByteArray("/tmp/cfg/") << "/tmp/cfg/kpx/";
        QTest::newRow("unset") << QByteArray("<unset>") << home;
        QTest::newRow("empty") << QByteArray("") << home;
        QTest::newRow("relative: ignored") << QByteArray("cfg") << home;
    }

    void userSettingsFolder()
    {
        QFETCH(QByteArray, xdg);
        QFETCH(QString, expected);
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        auto restore = qScopeGuard([&] { had ? qputenv("XDG_CONFIG_HOME", before) : qunsetenv("XDG_CONFIG_HOME"); });
        if (xdg == "<unset>")
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdg);
        QCOMPARE(user_settings_folder(), QDir::toNativeSeparators(expected));
    }
};

QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
