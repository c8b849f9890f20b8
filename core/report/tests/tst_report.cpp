// SPDX-License-Identifier: MIT
// The words of an Error: the program's text and kpx-convert's line, including file names that
// look like the texts' own markers.
#include "core/report/messages.h"

#include <QtTest>

using namespace kpx;

class TstReport : public QObject {
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        const auto row = [](const char *name, ErrorKind what, const char *file, const char *reason, const char *text,
                            const char *line) {
            QTest::newRow(name) << int(what) << QString::fromUtf8(file) << QString::fromUtf8(reason)
                                << QString::fromUtf8(text) << QString::fromUtf8(line);
        };
        row("cancelled says nothing", ErrorKind::Cancelled, "/p/a.bmp", "Loading was cancelled.", "", "");
        row("picture", ErrorKind::OpenPicture, "/p/a.bmp", "The file is empty.", "Error. /p/a.bmp: The file is empty.",
            "/p/a.bmp: The file is empty.");
        row("picture without a name", ErrorKind::OpenPicture, "", "No file is selected.", "Error. No file is selected.",
            ": No file is selected.");
        // A marker inside a file name or a reason is text, never a place for the other part.
        row("markers in the name", ErrorKind::WriteFile, "/p/100%2%1.ans", "Disk %1 full",
            "Error. /p/100%2%1.ans cannot be written (Disk %1 full).", "/p/100%2%1.ans: cannot write: Disk %1 full");
        row("folder: the reason alone", ErrorKind::ListFolder, "/root", "Permission denied", "Permission denied",
            "Permission denied");
        row("settings clause", ErrorKind::SettingsTooLarge, "/c/KPX.INI", "1048576", "/c/KPX.INI is larger than 1048576 bytes",
            "/c/KPX.INI is larger than 1048576 bytes");
    }
    void texts()
    {
        QFETCH(int, what);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        const Error error{ErrorKind(what), file, reason};
        QTEST(error_text(error), "text");
        QTEST(error_line(error), "line");
    }

    // Result: the value on success, the error and its reason on failure.
    void result()
    {
        const Result<int> good = 7;
        QVERIFY(good.ok());
        QCOMPARE(*good, 7);
        QVERIFY(good.reason().isEmpty());
        const Result<int> bad = Error{ErrorKind::ReadHelp, QStringLiteral("KPX-32.HLP"), QStringLiteral("gone")};
        QVERIFY(!bad.ok());
        QCOMPARE(bad.value(), 0);
        QCOMPARE(bad.reason(), QStringLiteral("gone"));
        QVERIFY(!bad.cancelled());
        const Status stopped = Error{ErrorKind::Cancelled, {}, {}};
        QVERIFY(stopped.cancelled() && !stopped.ok());
    }
};

QTEST_GUILESS_MAIN(TstReport)
#include "tst_report.moc"
