// SPDX-License-Identifier: MIT
// The cues against a real sound server: the test run starts PulseAudio with a null sink
// (scripts/test-services.sh); a cue must open a stream on it and put sound on its monitor.
#include "ui/common/cues.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using kpx::Cues;

namespace {

QString cueDir()
{
    return QDir::toNativeSeparators(QString::fromLocal8Bit(qgetenv("KPX_BIN_DIR"))) + QDir::separator();
}

// Streams this process has open on the sound server.
int ourStreams()
{
    QProcess p;
    p.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!p.waitForFinished(5000))
        return -1;
    const QByteArray tag = "application.process.id = \"" + QByteArray::number(QCoreApplication::applicationPid()) + '"';
    return int(p.readAllStandardOutput().count(tag));
}

// Runs the event loop for `ms`, returning the largest number of our streams seen meanwhile.
int mostStreamsDuring(int ms)
{
    int most = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        most = std::max(most, ourStreams());
        QTest::qWait(40);
    }
    return most;
}

// Records the null sink's monitor while `play` runs and returns the loudest sample.
int loudestOnMonitor(const std::function<void()> &play)
{
    QProcess rec;
    rec.start(QStringLiteral("parec"), {QStringLiteral("--device=kpx_null.monitor"), QStringLiteral("--raw"),
                                        QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                        QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    if (!rec.waitForStarted(5000))
        return -1;
    // Play only once the recorder is delivering sound (it takes a moment to connect).
    QByteArray pcm;
    QElapsedTimer t;
    t.start();
    while (pcm.size() < 3200 && t.elapsed() < 5000) {
        QTest::qWait(20);
        pcm += rec.readAllStandardOutput();
    }
    pcm.clear();
    play();
    QTest::qWait(1500);
    rec.terminate();
    rec.waitForFinished(5000);
    pcm = rec.readAllStandardOutput();
    int loudest = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        const qint16 s = qint16(quint8(pcm[i]) | (quint8(pcm[i + 1]) << 8));
        loudest = std::max(loudest, std::abs(int(s)));
    }
    return loudest;
}

} // namespace

class TestCues : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            QSKIP("pactl/parec missing: install pulseaudio-utils (scripts/deps.sh test)");
        QProcess info;
        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        if (!info.waitForFinished(5000) || info.exitCode() != 0 || QMediaDevices::audioOutputs().isEmpty())
            QSKIP("no sound server reachable: run the tests through scripts/test.sh, which starts PulseAudio with a null sink");
        QVERIFY(QFile::exists(cueDir() + QStringLiteral("0000_001.x24")));
    }

    // Runs first, before this process has ever opened a stream.
    void switchesOffPlayNothing()
    {
        Cues cues;
        cues.setDirectory(cueDir());
        int alerts = 0;
        cues.setAlert([&] { ++alerts; });
        cues.setVoiceSwitch([] { return false; });
        cues.setSoundSwitch([] { return false; });
        for (int n = 1; n <= 8; ++n)
            cues.play_voice_cue(n);
        for (int n = 1; n <= 3; ++n)
            cues.play_sound_cue(n);
        QCOMPARE(mostStreamsDuring(1200), 0);
        QCOMPARE(alerts, 0);

        // With the directory gone too, switched-off cues do not even look for their files.
        cues.setDirectory(QStringLiteral("/nonexistent-kpx-folder/"));
        cues.play_voice_cue(1);
        cues.play_sound_cue(1);
        QCOMPARE(alerts, 0);
    }

    void cuePlays_data()
    {
        QTest::addColumn<bool>("voice");
        QTest::addColumn<int>("n");
        QTest::newRow("voice 1") << true << 1;
        QTest::newRow("voice 8") << true << 8;
        QTest::newRow("sound 1") << false << 1;
        QTest::newRow("sound 2") << false << 2;
        QTest::newRow("sound 3") << false << 3;
    }

    void cuePlays()
    {
        QFETCH(bool, voice);
        QFETCH(int, n);
        Cues cues;
        cues.setDirectory(cueDir());
        int alerts = 0;
        cues.setAlert([&] { ++alerts; });
        bool voiceOn = voice, soundOn = !voice; // only the kind under test is on
        cues.setVoiceSwitch([&] { return voiceOn; });
        cues.setSoundSwitch([&] { return soundOn; });
        auto play = [&] { voice ? cues.play_voice_cue(n) : cues.play_sound_cue(n); };

        play();
        QTRY_VERIFY_WITH_TIMEOUT(ourStreams() > 0, 5000);
        const int loudest = loudestOnMonitor(play);
        QVERIFY2(loudest > 1000, qPrintable(QStringLiteral("loudest sample %1").arg(loudest)));
        QCOMPARE(alerts, 0);
    }

    // A new cue of one kind cuts off the one still playing: one stream per kind at most, and
    // the last cue is heard. (The sink's monitor hears it however short it is; a cue of under
    // half a second can come and go between two looks at the stream list on a busy machine.)
    void newCueCutsOffTheOld()
    {
        Cues cues;
        cues.setDirectory(cueDir());
        int most = -1;
        const int loudest = loudestOnMonitor([&] {
            for (int n = 1; n <= 8; ++n)
                cues.play_voice_cue(n);
            most = mostStreamsDuring(1500);
        });
        QVERIFY2(loudest > 1000, qPrintable(QStringLiteral("loudest sample %1").arg(loudest)));
        QVERIFY2(most <= 1, qPrintable(QStringLiteral("%1 streams at once").arg(most)));
    }

    void missingOrBrokenFileSoundsTheAlert()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Cues cues;
        cues.setDirectory(dir.path() + QDir::separator());
        int alerts = 0;
        cues.setAlert([&] { ++alerts; });
        cues.play_voice_cue(7);
        QCOMPARE(alerts, 1);
        cues.play_sound_cue(2);
        QCOMPARE(alerts, 2);

        QFile broken(cues.soundFile(3));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4000, 'x'));
        broken.close();
        cues.play_sound_cue(3);
        QTRY_COMPARE_WITH_TIMEOUT(alerts, 3, 5000);
    }

    void fileNames()
    {
        Cues cues;
        cues.setDirectory(QStringLiteral("/opt/kpx/"));
        QCOMPARE(cues.voiceFile(7), QStringLiteral("/opt/kpx/0000_007.x24"));
        QCOMPARE(cues.soundFile(3), QStringLiteral("/opt/kpx/0000_003.x25"));
    }
};

// As QTEST_MAIN, but the process ends as the program does (leave_process): the cues played
// here leave Qt Multimedia's sound-server connection open until the end.
int main(int argc, char **argv)
{
    int code = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestCues test;
        code = QTest::qExec(&test, argc, argv);
    }
    kpx::leave_process(code);
}
#include "tst_cues.moc"
