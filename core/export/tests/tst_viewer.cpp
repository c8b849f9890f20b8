// SPDX-License-Identifier: MIT
// Starting the viewer: the file name is one argument whatever it holds, the setting may carry
// quoted words, and every way the start can fail is reported.
#include "core/export/viewer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kpx;

// Starts small shell scripts through launch_viewer and compares the arguments they record with the
// expected ones, then checks which commands fail to start and which select the built-in viewer.
// initTestCase writes two such scripts into the temporary folder, both reporting to the one file
// m_record. init deletes that file before each data row, so a launch test that waits for it to
// appear sees only its own launch. The failure and built-in tests look only at the returned bool.
class TstViewer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_recorder;   // a viewer that writes its arguments, NUL-separated, to args.bin
    QString m_spaced;     // the same viewer in a folder whose name has a space
    QString m_record;

    // Returns `path`, or an empty string when the script cannot be opened for writing, which
    // initTestCase checks for. The path of the record is written into the script text, so it must
    // be known before this call.
    static QString writeRecorder(const QString &path, const QString &record)
    {
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly)) return {};
        // The script writes to a .tmp name and renames it at the end, so a test polling for the
        // record never finds it half written.
        script.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + QFile::encodeName(record) + ".tmp'\nmv '"
                     + QFile::encodeName(record) + ".tmp' '" + QFile::encodeName(record) + "'\n");
        // Closed before it is made executable and run: this flushes the text, and Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return path;
    }

    QStringList recordedArguments()
    {
        QFile file(m_record);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList args;
        const QList<QByteArray> parts = file.readAll().split('\0');
        // Each argument ends in a NUL, so the split leaves one empty part at the end, which the
        // bound skips: "-x\0two words\0" gives three parts and two arguments. An empty argument in
        // the middle is kept.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) args << QString::fromUtf8(parts[i]);
        return args;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_record = m_dir.filePath(QStringLiteral("args.bin"));
        m_recorder = writeRecorder(m_dir.filePath(QStringLiteral("viewer.sh")), m_record);
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("my viewers")));
        m_spaced = writeRecorder(m_dir.filePath(QStringLiteral("my viewers/view er.sh")), m_record);
        QVERIFY(!m_recorder.isEmpty() && !m_spaced.isEmpty());
    }

    void init() { QFile::remove(m_record); }

    void passesTheFileAsOneArgument_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        const QString hostile = m_dir.filePath(QStringLiteral("a b/it's \"x\"; touch PWNED; $(touch PWNED2).ans"));
        QTest::newRow("plain") << m_recorder << QStringLiteral("/pic/CAT.ANS") << QStringList{"/pic/CAT.ANS"};
        QTest::newRow("lower case kept") << m_recorder << QStringLiteral("/pic/cat.ans") << QStringList{"/pic/cat.ans"};
        QTest::newRow("spaces, quotes, ; and $()") << m_recorder << hostile << QStringList{hostile};
        // A relative name is expected as an absolute path, so the viewer cannot take "-rf.ans" for
        // an option.
        QTest::newRow("relative name starting with -")
            << m_recorder << QStringLiteral("-rf.ans") << QStringList{QDir::currentPath() + QStringLiteral("/-rf.ans")};
        QTest::newRow("relative name") << m_recorder << QStringLiteral("cat.ans")
                                       << QStringList{QDir::currentPath() + QStringLiteral("/cat.ans")};
        QTest::newRow("quoted program, words before the file")
            << QStringLiteral("\"%1\" -x \"two words\"").arg(m_spaced) << QStringLiteral("/pic/CAT.ANS")
            << QStringList{"-x", "two words", "/pic/CAT.ANS"};
    }

    void passesTheFileAsOneArgument()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        QVERIFY(launch_viewer(command, file));
        // The script runs as a process of its own, so its record may appear after launch_viewer
        // has returned; the wait is at most 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 10000);
        QCOMPARE(recordedArguments(), expected);
        // These files would appear if a shell had interpreted the name instead of receiving it as
        // plain text.
        QVERIFY(!QFile::exists(QStringLiteral("PWNED")) && !QFile::exists(QStringLiteral("PWNED2")));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("PWNED"))));
    }

    void reportsAStartThatFails_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("the Windows default") << default_viewer_command("ANSviewer");
        QTest::newRow("missing program") << m_dir.filePath(QStringLiteral("nothing-here"));
        QTest::newRow("a folder") << m_dir.path();
        QTest::newRow("not executable") << m_dir.filePath(QStringLiteral("plain.txt"));
    }

    void reportsAStartThatFails()
    {
        QFETCH(QString, command);
        // Created here without execute permission, so the "not executable" row fails for that
        // reason and not because the file is absent.
        QFile plain(m_dir.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(!launch_viewer(command, QStringLiteral("/pic/CAT.ANS")));
    }

    // Which settings show an export in the Console Preview: the built-in choice, nothing, and
    // a stock DOS viewer only while no such program can be found.
    void builtInViewerChoice_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("onPath");   // a program of this name is put on PATH
        QTest::addColumn<bool>("builtIn");
        QTest::newRow("(built-in)") << QStringLiteral("(built-in)") << QString() << true;
        QTest::newRow("(built-in) with blanks, any case") << QStringLiteral(" (Built-In) ") << QString() << true;
        QTest::newRow("empty") << QString() << QString() << true;
        QTest::newRow("blanks") << QStringLiteral("  ") << QString() << true;
        QTest::newRow("THEDRAW.EXE missing") << QStringLiteral("THEDRAW.EXE") << QString() << true;
        QTest::newRow("pcbedit.exe missing") << QStringLiteral("pcbedit.exe") << QString() << true;
        QTest::newRow("VBDOS.EXE missing") << QStringLiteral("VBDOS.EXE") << QString() << true;
        QTest::newRow("VBDOS.EXE on PATH") << QStringLiteral("VBDOS.EXE") << QStringLiteral("VBDOS.EXE") << false;
        // The same name without arguments gives true above; with "/x" added it no longer counts as
        // a stock setting, even though no such program was put on PATH.
        QTest::newRow("stock name with arguments") << QStringLiteral("THEDRAW.EXE /x") << QString() << false;
        QTest::newRow("a user's missing program") << QStringLiteral("/opt/none/viewer") << QString() << false;
        QTest::newRow("a user's program") << QStringLiteral("less") << QString() << false;
    }

    void builtInViewerChoice()
    {
        QFETCH(QString, command);
        QFETCH(QString, onPath);
        QFETCH(bool, builtIn);
        const QByteArray path = qgetenv("PATH");
        if (!onPath.isEmpty()) {
            QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("bin")));
            // QFile::copy does not overwrite and returns false if the target exists, so a copy
            // left from an earlier run is accepted too. The copy keeps the execute permission of
            // the recorder.
            QVERIFY(QFile::copy(m_recorder, m_dir.filePath(QStringLiteral("bin/")) + onPath)
                    || QFile::exists(m_dir.filePath(QStringLiteral("bin/")) + onPath));
            qputenv("PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("bin"))) + ':' + path);
        }
        const bool result = use_built_in_viewer(command);
        // PATH is restored before the comparison, because a failing QCOMPARE returns at once and
        // would leave the changed PATH to later rows.
        qputenv("PATH", path);
        QCOMPARE(result, builtIn);
    }
};

QTEST_GUILESS_MAIN(TstViewer)
#include "tst_viewer.moc"
