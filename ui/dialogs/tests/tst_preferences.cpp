// SPDX-License-Identifier: MIT
// The Preferences dialog: its switches, their pictures and cues, opening and closing.
#include "ui/common/cues.h"
#include "ui/dialogs/preferencesdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTest>

// A label's picture in its own pixels (above 100 % a label holds it in device pixels).
static QImage logical(const QPixmap &p)
{
    // On a screen at 200 % a 32 x 32 picture is held as 64 x 64 pixels, so it is scaled back to
    // its logical size before comparing. The fast transformation picks existing pixels and blends
    // none, which keeps the colours exact.
    QImage image = p.toImage().scaled(p.deviceIndependentSize().toSize(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image.setDevicePixelRatio(1);
    return image;
}

using namespace kpx;

using CueList = QList<QPair<bool, int>>;  // (voice?, number) of every cue that got past its switch

namespace {

// Members are destroyed in reverse order, so main goes before the cue list and programCues, which
// the dialog and the listener refer to. Nothing here deletes prefs: it is given main as its
// parent. Keep the two cue members above main.
struct Fixture {
    Cues programCues;
    CueList cues;
    QWidget main;
    PreferencesDialog *prefs;

    Fixture()
    {
        programCues.setDirectory(QStringLiteral("/nonexistent-kpx-folder/"));
        programCues.setAlert([] {});
        // The listener captures this, so a Fixture must stay where it was built and not be copied
        // or moved while programCues can still report a cue.
        programCues.setListener([this](bool voice, int n) { cues.append({voice, n}); });
        main.setGeometry(200, 150, 588, 328);
        prefs = new PreferencesDialog(programCues, &main);
    }
    QCheckBox *sound() { return prefs->findChild<QCheckBox *>(QStringLiteral("chkSound")); }
    QCheckBox *voice() { return prefs->findChild<QCheckBox *>(QStringLiteral("chkVoice")); }
    QImage picture(const char *name)
    {
        return logical(prefs->findChild<QLabel *>(QLatin1String(name))->pixmap());
    }
};

void clickBox(QCheckBox *box)
{
    // The point is 5 pixels from the left edge at mid-height, where the indicator is drawn. A
    // check box reacts to clicks on its indicator and text, so the centre of a wide box could miss
    // both.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
}

} // namespace

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void createdAsTheWindowExpectsIt()
    {
        Fixture f;
        PreferencesDialog &p = *f.prefs;
        QCOMPARE(p.objectName(), QStringLiteral("frmOptions"));
        QCOMPARE(p.windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(p.size(), QSize(446, 186));
        QCOMPARE(p.property("helpContextId").toInt(), 3000);
        QCOMPARE(p.pos(), f.main.frameGeometry().topLeft() + QPoint(5, 17));
        QCOMPARE(p.ansViewer(), QStringLiteral("THEDRAW.EXE"));
        QCOMPARE(p.pcbViewer(), QStringLiteral("PCBEDIT.EXE"));
        QCOMPARE(p.basViewer(), QStringLiteral("VBDOS.EXE"));
        QVERIFY(p.soundOn() && p.voiceOn());
        QCOMPARE(f.sound()->text(), QStringLiteral("Sound on/off"));
        // Both boxes carry the same text; the labels checked next are what tell the two switches
        // apart.
        QCOMPARE(f.voice()->text(), QStringLiteral("Sound on/off"));
        QCOMPARE(p.findChild<QLabel *>(QStringLiteral("Label4"))->text(), QStringLiteral("Sound FX [on/off]"));
        QCOMPARE(p.findChild<QLabel *>(QStringLiteral("Label5"))->text(), QStringLiteral("Voice [on/off]"));
        auto *tag = p.findChild<QLineEdit *>(QStringLiteral("txtSigTag"));
        // The dialog has not been shown here, so isVisible() would be false for any child.
        // isHidden() is true just for a widget that was itself hidden.
        QVERIFY(tag->isHidden() && !tag->isEnabled());
        QCOMPARE(tag->maxLength(), 3);
        QVERIFY(p.findChild<QCheckBox *>(QStringLiteral("chkSigTag"))->isHidden());
        // Both switches show the switch-on picture, which differs from the switch-off one.
        QCOMPARE(f.picture("picSoundSwitch"), logical(p.switchOnPicture()));
        QCOMPARE(f.picture("picVoiceSwitch"), logical(p.switchOnPicture()));
        QVERIFY(logical(p.switchOnPicture()) != logical(p.switchOffPicture()));
        QCOMPARE(p.switchOnPicture().size(), QSize(32, 32));
        // The cue switches are the dialog's boxes.
        f.sound()->setChecked(false);
        // With the sound box off, the sound cue is stopped and the voice cue passes, so the list
        // holds the single entry {true, 1}.
        f.programCues.play_sound_cue(1);
        f.programCues.play_voice_cue(1);
        QCOMPARE(f.cues, (CueList{{true, 1}}));
    }

    void switches_data()
    {
        QTest::addColumn<bool>("soundBox");   // which box is clicked
        QTest::addColumn<bool>("soundOnFirst"); // sound effects before the clicks
        QTest::addColumn<CueList>("cuesFromTwoClicks");
        // Clicking a box asks for sound cue 2, subject to the sound switch. Switching sound off
        // silences its own click, so two clicks leave one entry, from the click that turns it on
        // again.
        QTest::newRow("sound off, then on") << true << true << CueList{{false, 2}};
        // The voice box does not affect sound cues: both clicks are heard while sound is on, and
        // neither in the next row, where it is off.
        QTest::newRow("voice off, then on, sound on") << false << true << CueList{{false, 2}, {false, 2}};
        QTest::newRow("voice off, then on, sound off") << false << false << CueList{};
    }

    void switches()
    {
        QFETCH(bool, soundBox);
        QFETCH(bool, soundOnFirst);
        QFETCH(CueList, cuesFromTwoClicks);
        Fixture f;
        f.sound()->setChecked(soundOnFirst);
        f.prefs->show();
        // Setting the sound box and showing the dialog may leave entries of their own; clearing
        // here leaves just those of the two clicks.
        f.cues.clear();
        QCheckBox *box = soundBox ? f.sound() : f.voice();
        const char *picture = soundBox ? "picSoundSwitch" : "picVoiceSwitch";

        clickBox(box);
        QVERIFY(!box->isChecked());
        QCOMPARE(f.picture(picture), logical(f.prefs->switchOffPicture()));
        clickBox(box);
        QVERIFY(box->isChecked());
        QCOMPARE(f.picture(picture), logical(f.prefs->switchOnPicture()));
        QCOMPARE(f.cues, cuesFromTwoClicks);
    }

    void givenPicturesAreUsed()
    {
        Cues cues;
        QPixmap on(32, 32), off(32, 32);
        on.fill(Qt::red);
        off.fill(Qt::darkRed);
        PreferencesDialog prefs(cues, nullptr, on, off);
        // Switching off the voice alone makes one dialog show both given pictures: red for sound,
        // dark red for voice.
        prefs.findChild<QCheckBox *>(QStringLiteral("chkVoice"))->setChecked(false);
        QCOMPARE(logical(prefs.findChild<QLabel *>(QStringLiteral("picSoundSwitch"))->pixmap()), on.toImage());
        QCOMPARE(logical(prefs.findChild<QLabel *>(QStringLiteral("picVoiceSwitch"))->pixmap()), off.toImage());
    }

    // Opening and closing without changes: voice cue 3, then voice cue 4, whichever way it closes.
    void openAndClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close button") << "button";
        QTest::newRow("close command") << "close";
        QTest::newRow("Esc") << "esc";
    }

    void openAndClose()
    {
        QFETCH(QString, how);
        Fixture f;
        bool focusOnClose = false;
        // showFromMenu() does not return until the dialog is closed, so the closing step is queued
        // beforehand and runs in the dialog's event loop. The focus is stored and checked
        // afterwards: a failing check in here would leave the lambda before the dialog is closed.
        QTimer::singleShot(0, f.prefs, [&] {
            auto *close = f.prefs->findChild<QPushButton *>(QStringLiteral("cmdExit"));
            // focusWidget() asks the dialog for its own focus child, so the answer does not depend
            // on the window being active on the desktop.
            focusOnClose = f.prefs->focusWidget() == close;
            if (how == QLatin1String("button"))
                close->click();
            else if (how == QLatin1String("close"))
                f.prefs->close();
            else
                QTest::keyClick(f.prefs, Qt::Key_Escape);
        });
        f.prefs->showFromMenu();
        QVERIFY(focusOnClose);
        QVERIFY(f.prefs->isHidden());
        QCOMPARE(f.cues, (CueList{{true, 3}, {true, 4}}));

        // With the voice switched off while open, the closing cue is silent.
        f.cues.clear();
        // The same dialog is opened a second time. Voice cue 3 passes on opening, the click on the
        // voice box gives sound cue 2 because sound is still on, and voice cue 4 is then stopped
        // by the switch.
        QTimer::singleShot(0, f.prefs, [&] {
            clickBox(f.voice());
            f.prefs->close();
        });
        f.prefs->showFromMenu();
        QCOMPARE(f.cues, (CueList{{true, 3}, {false, 2}}));
    }

    void viewerBoxSelectsAllOnFocus()
    {
        Fixture f;
        f.prefs->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.prefs));
        auto *box = f.prefs->findChild<QLineEdit *>(QStringLiteral("txtPCBViewer"));
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(20, box->height() / 2));
        // A mouse press in a line edit normally places the cursor and drops a selection, so the
        // whole text must still be selected after the click. The comparison is retried because the
        // selection may be made later, from the event loop.
        QTRY_COMPARE(box->selectedText(), QStringLiteral("PCBEDIT.EXE"));
    }

    // The button at the end of each viewer box chooses the Console Preview for that format
    // alone, and the dialog reads it back as the viewer.
    void builtInViewerButton()
    {
        Fixture f;
        auto *action = f.prefs->findChild<QAction *>(QStringLiteral("txtBASViewerBuiltIn"));
        QVERIFY(action);
        action->trigger();
        QCOMPARE(f.prefs->basViewer(), QStringLiteral("(built-in)"));
        QCOMPARE(f.prefs->ansViewer(), QStringLiteral("THEDRAW.EXE"));
        QCOMPARE(f.prefs->pcbViewer(), QStringLiteral("PCBEDIT.EXE"));
        for (const char *name : {"txtANSViewerBuiltIn", "txtPCBViewerBuiltIn"})
            QVERIFY2(f.prefs->findChild<QAction *>(QLatin1String(name)), name);
    }
};

// Widgets need a QApplication, which this macro creates before running the test class. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"

