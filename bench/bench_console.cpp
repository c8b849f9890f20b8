// SPDX-License-Identifier: MIT
// Opening console screens of the largest size one may have (4 MB) that keep clearing the
// screen and writing far down, or changing its width: each must cost well under half a second
// of processor time, as much as any other file of that size. Every storm is made here and
// opened the way Open/Import opens it (load_picture: read, then drawn as the canvas picture).
#include "core/console/loaders.h"
#include "core/imaging/pictureloader.h"

#include <QTemporaryDir>
#include <QtTest>

#include <time.h>

using namespace kpx;
using namespace kpx::console;

namespace {

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

QByteArray esc(const char *rest) { return QByteArray("\x1b") + rest; }

} // namespace

class BenchConsole : public QObject {
    Q_OBJECT
private slots:
    void storms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("round");
        QTest::newRow("ANSI clear and bottom cell") << "storm.ans" << esc("[2J") + esc("[1000;80Hx");
        QTest::newRow("ANSI clear and every line") << "lines.ans" << esc("[2J") + QByteArray("\xdb\n").repeated(kMaxLines);
        QTest::newRow("ANSI erase line") << "erase.ans" << esc("[1000;1Hx") + esc("[1000;1H") + esc("[K");
        QTest::newRow("PCBoard @CLS@") << "storm.pcb" << "@CLS@" + esc("[999;40H") + "@X1Ey";
        QTest::newRow("BASIC CLS and LOCATE") << "storm.bas" << QByteArray("CLS: LOCATE 1000, 80: PRINT \"z\";\r\n");
        QTest::newRow("BASIC WIDTH") << "width.bas" << QByteArray("WIDTH 255: LOCATE 1000, 255: PRINT \"w\";: WIDTH 80\r\n");
        QTest::newRow("plain text, for comparison") << "text.ans" << QByteArray("Hello, world. \xdb\xdc\xdf\r\n");
    }

    void storms()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, round);
        const QByteArray storm = round.repeated(int(kMaxConsoleFileSize / round.size()));
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(storm);
        file.close();
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const double start = thread_cpu_ms();
            const LoadedPicture picture = load_picture(path);
            best = std::min(best, thread_cpu_ms() - start);
            QVERIFY2(picture.ok(), qPrintable(picture.reason()));
        }
        qInfo("%s, %lld bytes: %.0f ms of processor time (best of 5)", qPrintable(name), qint64(storm.size()), best);
        QVERIFY2(best < 500, "a console screen of the largest size takes half a second or more");
    }
};

QTEST_GUILESS_MAIN(BenchConsole)
#include "bench_console.moc"
