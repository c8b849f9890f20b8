// SPDX-License-Identifier: MIT
// Work in the background: the windows keep painting while it runs, a load that takes more than
// a moment shows its window, whose Cancel stops the work, and the name in that window is shown
// as it is.
#include "ui/common/pictureload.h"
#include "ui/export/previewwindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <thread>

using namespace kpx;

namespace {

// Presses Cancel in the loading window as soon as it shows; records what its label showed.
struct CancelWhenShown {
    QString label;
    Qt::TextFormat format = Qt::AutoText;
    bool pressed = false;
    QTimer timer;

    CancelWhenShown()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (!progress || progress->objectName() != QLatin1String("dlgLoading")) return;
            if (auto *l = progress->findChild<QLabel *>(QStringLiteral("lblLoading"))) {
                label = l->text();
                format = l->textFormat();
            }
            auto *cancel = progress->findChild<QPushButton *>();
            if (!cancel) return;
            pressed = true;
            cancel->click();
            timer.stop();
        });
        timer.start(20);
    }
};

} // namespace

class TstPictureLoad : public QObject {
    Q_OBJECT
private slots:
    // Work that only ends when it is cancelled: the window's Cancel ends it, while the event
    // loop runs (a timer fires meanwhile); the name shows literally.
    void cancelStopsTheWork()
    {
        const QString name = QStringLiteral("<b>bold</b> &amp; <i>name</i>.ans");
        CancelWhenShown canceller;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        bool sawCancel = false;
        run_in_background(nullptr, name, [&](const std::atomic<bool> *cancel) {
            for (int i = 0; i < 3000 && !*cancel; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawCancel = *cancel;
        });
        QVERIFY(canceller.pressed);
        QVERIFY(sawCancel);
        QVERIFY2(ticks > 10, qPrintable(QString::number(ticks)));
        QCOMPARE(canceller.format, Qt::PlainText);
        QCOMPARE(canceller.label, QStringLiteral("Loading %1...").arg(name));
    }

    // The Console Preview reads its file in the background: a file, then a clear-and-redraw
    // storm of the largest size, which leaves the screen its last round drew.
    void previewReadsStorms()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hello.ans"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x1b[2J\x1b[31mHello\r\n");
        file.close();
        PreviewWindow window;
        QVERIFY(window.openFile(path).ok());
        QCOMPARE(window.consoleScreen().at(0, 0).ch, std::uint8_t('H'));
        QCOMPARE(window.consoleScreen().at(0, 0).fg, std::uint8_t(4));
        const QString storm = dir.filePath(QStringLiteral("storm.ans"));
        QFile big(storm);
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(QByteArray("\x1b[2J\x1b[1000;80Hx").repeated(250000));
        big.close();
        const Status opened = window.openFile(storm);
        QVERIFY(opened.ok());
        QCOMPARE(window.consoleScreen().lines(), 1000);
        QCOMPARE(window.consoleScreen().at(79, 999).ch, std::uint8_t('x'));
        QCOMPARE(window.consoleScreen().at(0, 0).ch, std::uint8_t(' '));
    }
};

QTEST_MAIN(TstPictureLoad)
#include "tst_pictureload.moc"
