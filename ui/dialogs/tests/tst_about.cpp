// SPDX-License-Identifier: MIT
// The About box: version text, placement, Continue and its cues.
#include "ui/common/cues.h"
#include "ui/dialogs/aboutdialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTest>

using namespace kpx;

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void showAndContinue()
    {
        Cues programCues;
        QList<QPair<bool, int>> cues;
        programCues.setDirectory(QStringLiteral("/nonexistent-kpx-folder/"));
        programCues.setAlert([] {});
        programCues.setListener([&](bool voice, int n) { cues.append({voice, n}); });
        QWidget main;
        main.setGeometry(100, 80, 588, 328);
        AboutDialog about(programCues, &main);
        auto *version = about.findChild<QLabel *>(QStringLiteral("lblVersion"));
        QCOMPARE(about.windowTitle(), QStringLiteral("About KPX"));
        QCOMPARE(about.size(), QSize(536, 297));
        QCOMPARE(version->text(), QStringLiteral("x.x.x"));
        QCOMPARE(version->pos(), QPoint(8, 8));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("Image2"))->pixmap().deviceIndependentSize().toSize(), QSize(78, 46));

        // Enter presses Continue.
        QTimer::singleShot(0, &about, [&] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return); });
        about.showFromMenu();
        QVERIFY(about.isHidden());
        QCOMPARE(version->text(), QStringLiteral("v1.0.0"));
        QCOMPARE(cues, (QList<QPair<bool, int>>{{false, 1}, {true, 4}}));
        // Centred over the main window (up to the window frame, unknown before the first showing).
        const QPoint offCentre = about.frameGeometry().center() - main.frameGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 8, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
        const QPoint placed = about.pos();

        // Shown again after the main window moved: same place, same box.
        main.move(400, 300);
        QTimer::singleShot(0, &about, [&] {
            about.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        });
        about.showFromMenu();
        QCOMPARE(about.pos(), placed);
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
