// SPDX-License-Identifier: MIT
#include "core/canvas/canvas.h"
#include "ui/common/cues.h"
#include "core/export/colorcheck.h"
#include "ui/dialogs/textdialog.h"
#include "core/text/textstyles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace kpx;

namespace {

// Runs the text dialog through its real controls and compares the pictures it produces, pixel for
// pixel, with pictures the tests draw themselves. Each test starts with a new canvas and dialog
// from init(); handOver() gives the dialog that canvas, and expected() draws the same settings on
// a copy of it as the reference. Modal runs block the caller, so a test first queues a step with
// drive(), then opens the window, and the step acts from inside the window's event loop. cleanup()
// removes leftover steps and then the dialog.
const QRgb Red = console_rgb(12);
const QRgb Yellow = console_rgb(14);
const QRgb Blue = console_rgb(1);

// Owns the timers of drive(); each test's leftovers are removed at its end.
QObject *drivers = nullptr;

// Calls `step` from the event loop every few milliseconds until it returns true; this is how the
// modal windows are driven. Gives up (closing what is open) after a few seconds.
void drive(std::function<bool()> step)
{
    // Being a child of `drivers`, the timer goes away with it even when its step never finished.
    // The timer is also the connection's context, so no call can come after it is gone.
    auto *timer = new QTimer(drivers);
    // The connected lambda is not mutable, so the count lives behind a shared pointer that it can
    // still change.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step, tries] {
        bool done = step();
        // At 10 ms a tick, the 501st unsuccessful call gives up after roughly five seconds.
        // Rejecting the open dialog lets the blocked exec() return, so the test fails on its own
        // checks instead of hanging.
        if (!done && ++*tries > 500) {
            qWarning("modal window never came up as expected");
            if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget())) w->reject();
            done = true;
        }
        if (done) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

QWidget *modal(const char *name)
{
    // Only the topmost modal window counts: while a message box lies over the dialog,
    // modal("frmText") gives null and a step that waits for the dialog keeps waiting.
    QWidget *w = QApplication::activeModalWidget();
    return w && w->objectName() == QLatin1String(name) ? w : nullptr;
}

// Clicks `button` of the text dialog once it is the active modal window.
void clickWhenShown(const char *button)
{
    drive([button] {
        QWidget *dlg = modal("frmText");
        if (!dlg) return false;
        dlg->findChild<QPushButton *>(QLatin1String(button))->click();
        return true;
    });
}

// Answers every message box with OK, recording its text, until `stop` returns true.
void answerMessages(QStringList *texts, std::function<bool()> stop)
{
    drive([texts, stop] {
        if (auto *box = qobject_cast<QMessageBox *>(modal("kpxMessage"))) {
            *texts << box->text();
            box->button(QMessageBox::Ok)->click();
            // More messages may follow, so the timer keeps running; `stop` is asked only on ticks
            // with no message box on top.
            return false;
        }
        return stop();
    });
}

} // namespace

class TstTextDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void creation();
    void nudgeLimits_data();
    void nudgeLimits();
    void previewFollowsSettings();
    void typingRedrawsEachKeystroke();
    void activationSelectsStyleAndText();
    void applyPutsPreviewOnCanvas();
    void enterApplies_data();
    void enterApplies();
    void applyWithEmptyText();
    void cancelAndClose_data();
    void cancelAndClose();
    void storedStyleWithoutRule_data();
    void storedStyleWithoutRule();
    void storedSettings();
    void characterMap();
    void helpSendsF1();

private:
    // The canvas with the dialog's current settings drawn at the dialog's origin.
    QImage expected(int style) const;
    // What the text tool does before showing the dialog: the canvas, the pressed cell and the
    // two button colours.
    void handOver(QPoint at)
    {
        // The fixture keeps its own copy for later run() calls. Nudges move only the dialog's
        // origin, so the two can differ afterwards.
        origin = at;
        // start() shows the bare canvas without text. The text appears only when a control
        // changes, a style is clicked or the dialog is shown, so tests that look at the preview do
        // one of these afterwards.
        dlg->start(canvas.image(), origin, Red, Yellow);
    }
    template <class T> T *child(const char *name) const
    {
        T *w = dlg->findChild<T *>(QLatin1String(name));
        // qFatal ends the program, so callers can use the pointer unchecked, and a bare child()
        // call is enough to test that a control exists.
        if (!w) qFatal("missing control %s", name);
        return w;
    }

    // Handed to each dialog by reference; it belongs to the test object and so outlives every
    // dialog that cleanup() deletes.
    Cues cues;
    Canvas canvas;
    QPoint origin;
    TextDialog *dlg = nullptr;
};

// Runs before each test function and, for those with data, before each row, so no row sees the
// settings or canvas left by another.
void TstTextDialog::init()
{
    drivers = new QObject;
    canvas = Canvas();
    canvas.setBackgroundColor(Blue);
    // A box on a coloured background gives the canvas some content, so a preview that lost or
    // shifted the picture under the text would not compare equal.
    canvas.drawBox({2, 2}, {60, 40}, console_rgb(10));
    canvas.makeDrawnImageBase();
    dlg = new TextDialog(cues, nullptr);
    handOver({0, 0});
}

void TstTextDialog::cleanup()
{
    // The steps hold references to locals of the finished test and use the dialog, so they must go
    // before the dialog does and before the event loop runs again.
    delete drivers;
    drivers = nullptr;
    delete dlg;
    dlg = nullptr;
}

// Reads the settings from the controls but calls the drawing function itself, so a preview that
// missed a redraw after a change differs from this picture. The style is passed in by the test
// rather than read back, which also catches a dialog that kept the wrong one.
QImage TstTextDialog::expected(int style) const
{
    QImage img = canvas.copy();
    StyledText t;
    t.text = child<QLineEdit>("txtMSG")->text();
    // The size entries carry a leading space, so " 8" is trimmed before it becomes 8.
    t.font = text_tool_font(child<QComboBox>("cboFont")->currentText(),
                            child<QComboBox>("cboFontSize")->currentText().trimmed().toInt(),
                            child<QCheckBox>("chkBold")->isChecked(), child<QCheckBox>("chkItalic")->isChecked());
    // Taken from the dialog and not from the fixture's `origin`, because a nudge changes only the
    // dialog's.
    t.origin = dlg->origin();
    t.style = style;
    t.left = Red;
    t.right = Yellow;
    t.reverse = child<QCheckBox>("chkButtonReverse")->isChecked();
    draw_styled_text(img, t);
    return img;
}

void TstTextDialog::creation()
{
    QCOMPARE(dlg->objectName(), QStringLiteral("frmText"));
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Text Tool"));
    QCOMPARE(dlg->size(), QSize(523, 186));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
    QCOMPARE(dlg->property("helpContextId").toInt(), 8000);
    QCOMPARE(dlg->textStyle(), 0);
    QVERIFY(!dlg->isVisible());

    for (const char *name : {"lblx", "Label1", "Label2", "Label3", "picSample"}) child<QLabel>(name);
    for (const char *name : {"cmdChar", "cmdHelp", "cmdOK", "cmdCancel", "cmdUL", "cmdUP", "cmdUR",
                             "cmdLEFT", "cmdRIGHT", "cmdDL", "cmdDOWN", "cmdDR"})
        child<QPushButton>(name);
    QCOMPARE(child<QPushButton>("cmdOK")->text(), QStringLiteral("&Apply"));
    QVERIFY(child<QPushButton>("cmdOK")->isDefault());
    QCOMPARE(child<QPushButton>("cmdCancel")->text(), QStringLiteral("&Cancel"));
    QCOMPARE(child<QPushButton>("cmdChar")->text(), QStringLiteral("&Char Map"));
    QCOMPARE(child<QLabel>("picSample")->size(), QSize(80, 48));
    QCOMPARE(child<QLineEdit>("txtMSG")->text(), QString());
    QCOMPARE(child<QLineEdit>("txtMSG")->font().family(), QStringLiteral("MS Sans Serif"));
    QVERIFY(child<QCheckBox>("chkBold")->isChecked());
    QVERIFY(!child<QCheckBox>("chkItalic")->isChecked());
    QVERIFY(!child<QCheckBox>("chkButtonReverse")->isChecked());
    QCOMPARE(child<QCheckBox>("chkButtonReverse")->text(), QStringLiteral("Use Reverse Button Colors"));

    // Every installed face, alphabetically, the first one selected.
    auto *fonts = child<QComboBox>("cboFont");
    QStringList listed;
    for (int i = 0; i < fonts->count(); ++i) listed << fonts->itemText(i);
    QStringList installed;
    for (const QString &f : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(f)) installed << f;
    // With no fonts at all, the set comparison and the order check below would pass without
    // testing anything.
    QVERIFY(!listed.isEmpty());
    // Compared as sets, so this checks only which faces are listed; the loop below checks their
    // order.
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()), QSet<QString>(installed.begin(), installed.end()));
    for (int i = 1; i < listed.size(); ++i)
        QVERIFY2(listed[i - 1].compare(listed[i], Qt::CaseInsensitive) <= 0, qPrintable(listed[i]));
    QCOMPARE(fonts->currentIndex(), 0);
    QVERIFY(!fonts->isEditable());

    auto *sizes = child<QComboBox>("cboFontSize");
    // Sizes 4 to 32 make 32 - 4 + 1 = 29 entries, and position p holds size p + 4: position 28 is
    // 32, and the default position 4 is 8.
    QCOMPARE(sizes->count(), 29);
    QCOMPARE(sizes->itemText(0), QStringLiteral(" 4"));
    QCOMPARE(sizes->itemText(28), QStringLiteral(" 32"));
    QCOMPARE(sizes->currentText(), QStringLiteral(" 8"));

    for (int i = 0; i < kTextStyleCount; ++i) {
        QRadioButton *opt = dlg->styleOption(i);
        QVERIFY(opt);
        QCOMPARE(opt->objectName(), QStringLiteral("optTextStyle_%1").arg(i));
        QCOMPARE(opt->text(), QString::fromLatin1(kStyleCaptions[i]));
        // The dialog is not shown yet, so isVisible() would be false for all options;
        // isVisibleTo() tells which would appear along with it.
        QCOMPARE(opt->isVisibleTo(dlg), i <= 5);
        QCOMPARE(opt->isEnabled(), i <= 5);
    }
}

void TstTextDialog::nudgeLimits_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    // Each row is one click from `from`. Limits belong to a button and an axis, not to the canvas:
    // UL stops at row 0 and column 0, UR at row 0 and column 78, DL only at column 0.
    QTest::newRow("UP at the top") << "cmdUP" << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("UL at the corner") << "cmdUL" << QPoint(0, 0) << QPoint(0, 0);
    // The axes are limited separately: y is already 0 and stays, while x still goes from 5 to 4.
    QTest::newRow("UL at the top still moves left") << "cmdUL" << QPoint(5, 0) << QPoint(4, 0);
    QTest::newRow("UL") << "cmdUL" << QPoint(5, 5) << QPoint(4, 4);
    // The column is tested before the move: 78 is not below 78 and stays, whereas 77 in the next
    // row is and becomes 78. The row goes from 10 to 9 in both.
    QTest::newRow("UR at column 78") << "cmdUR" << QPoint(78, 10) << QPoint(78, 9);
    QTest::newRow("UR at column 77") << "cmdUR" << QPoint(77, 10) << QPoint(78, 9);
    QTest::newRow("RIGHT past column 78") << "cmdRIGHT" << QPoint(78, 9) << QPoint(79, 9);
    QTest::newRow("RIGHT off the canvas") << "cmdRIGHT" << QPoint(80, 9) << QPoint(81, 9);
    QTest::newRow("LEFT off the canvas") << "cmdLEFT" << QPoint(0, 5) << QPoint(-1, 5);
    QTest::newRow("DL at column 0") << "cmdDL" << QPoint(0, 5) << QPoint(0, 6);
    QTest::newRow("DL") << "cmdDL" << QPoint(5, 5) << QPoint(4, 6);
    QTest::newRow("DOWN off the canvas") << "cmdDOWN" << QPoint(3, 47) << QPoint(3, 48);
    // Unlike UR, DR has no limit on either axis, so (79, 47) becomes (80, 48), outside the 80 by
    // 48 canvas.
    QTest::newRow("DR off the canvas") << "cmdDR" << QPoint(79, 47) << QPoint(80, 48);
}

void TstTextDialog::nudgeLimits()
{
    QFETCH(QString, button);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    // The text must not be empty, or the picture would be the same at every origin and the last
    // comparison would prove nothing.
    dlg->setText(QStringLiteral("Nudge"));
    handOver({from.x(), from.y()});
    child<QPushButton>(qPrintable(button))->click();
    QCOMPARE(dlg->origin(), to);
    // The hand-over left the preview without text, so this match also shows that the click redrew
    // it, even in the rows where the origin stays put.
    QCOMPARE(dlg->previewImage(), expected(0));
}

void TstTextDialog::previewFollowsSettings()
{
    handOver({4, 6});
    dlg->setText(QStringLiteral("Wg"));
    QCOMPARE(dlg->previewImage(), expected(0));
    // Guards against both pictures being the bare canvas, which would make the comparison above
    // meaningless.
    QVERIFY(dlg->previewImage() != canvas.image());

    dlg->styleOption(5)->click();
    QCOMPARE(dlg->textStyle(), 5);
    const QImage style5 = dlg->previewImage();
    QCOMPARE(style5, expected(5));
    // Clicking an option that is already checked still emits the group's signal, so this really
    // draws a second time, from a new copy of the canvas.
    dlg->styleOption(5)->click();   // again: the same picture, nothing piles up
    QCOMPARE(dlg->previewImage(), style5);

    // The check boxes redraw on `clicked`, which setChecked() does not emit, so they have to be
    // clicked here.
    QTest::mouseClick(child<QCheckBox>("chkButtonReverse"), Qt::LeftButton);
    QCOMPARE(dlg->previewImage(), expected(5));
    QVERIFY(dlg->previewImage() != style5);
    QTest::mouseClick(child<QCheckBox>("chkItalic"), Qt::LeftButton);
    QCOMPARE(dlg->previewImage(), expected(5));
    QTest::mouseClick(child<QCheckBox>("chkBold"), Qt::LeftButton);
    QCOMPARE(dlg->previewImage(), expected(5));
    // Position 20 is size 24. Unlike the check boxes, the lists redraw on any index change, so
    // setting the index from code is enough.
    child<QComboBox>("cboFontSize")->setCurrentIndex(20);
    QCOMPARE(dlg->previewImage(), expected(5));
    auto *fonts = child<QComboBox>("cboFont");
    fonts->setCurrentIndex(fonts->count() - 1);
    QCOMPARE(dlg->previewImage(), expected(5));

    // The preview is redrawn from the canvas handed over, as it is now.
    canvas.drawLine({0, 47}, {79, 47}, Red);
    // The dialog keeps its own copy of the canvas, so the new line reaches it only through another
    // hand-over; the style click then draws the text over it.
    handOver(dlg->origin());
    dlg->styleOption(1)->click();
    QCOMPARE(dlg->previewImage(), expected(1));
}

void TstTextDialog::typingRedrawsEachKeystroke()
{
    handOver({2, 2});
    dlg->show();
    auto *txt = child<QLineEdit>("txtMSG");
    QImage before = dlg->previewImage();
    // Showing the dialog draws the text, but the text is still empty, so the canvas comes through
    // unchanged.
    QCOMPARE(before, canvas.image());
    for (QChar c : QStringLiteral("KPX")) {
        QTest::keyClick(txt, c.toLatin1());
        // Each letter must change the picture by itself; a redraw that lagged one keystroke behind
        // would fail here or on the next line.
        QVERIFY(dlg->previewImage() != before);
        QCOMPARE(dlg->previewImage(), expected(0));
        before = dlg->previewImage();
    }
    QCOMPARE(txt->text(), QStringLiteral("KPX"));
    dlg->hide();
}

void TstTextDialog::activationSelectsStyleAndText()
{
    dlg->setText(QStringLiteral("Hello"));
    // Set before the dialog is shown: the matching option is checked, and the style drawn, by the
    // show event.
    dlg->setTextStyle(2);
    handOver({10, 10});
    dlg->show();
    QVERIFY(dlg->styleOption(2)->isChecked());
    QCOMPARE(dlg->previewImage(), expected(2));
    // The dialog's own focusWidget() names the child that was given the focus, even if the window
    // system has not made the window active.
    QCOMPARE(dlg->focusWidget(), child<QLineEdit>("txtMSG"));
    QCOMPARE(child<QLineEdit>("txtMSG")->selectedText(), QStringLiteral("Hello"));
    dlg->hide();
}

// The text tool's side: origin and result set, the canvas handed over, the dialog run modally;
// Apply gives the previewed picture back for the canvas; Cancel gives nothing.
void TstTextDialog::applyPutsPreviewOnCanvas()
{
    dlg->setText(QStringLiteral("Text!"));
    child<QComboBox>("cboFontSize")->setCurrentIndex(14);
    QTest::mouseClick(child<QCheckBox>("chkItalic"), Qt::LeftButton);
    dlg->setTextStyle(4);
    handOver({5, 8});
    const QImage before = canvas.copy();
    // Worked out before the run, since the canvas itself changes further down when the result is
    // put on it.
    const QImage withText = expected(4);
    QVERIFY(withText != before);

    QImage shown;
    // Queued before run(), which does not return until the dialog is closed.
    drive([&] {
        if (!modal("frmText")) return false;
        shown = dlg->previewImage();
        child<QPushButton>("cmdOK")->click();
        return true;
    });
    // Without a result, value_or() gives a null image, so the comparison fails cleanly instead of
    // reading an empty optional.
    QCOMPARE(dlg->run(canvas.image(), origin, Red, Yellow).value_or(QImage()), withText);

    QVERIFY(!dlg->isVisible());
    QCOMPARE(shown, withText);
    // The result stays available after the dialog has closed, until the next start() clears it.
    canvas.setBasePicture(*dlg->result());
    // No colour outside the console set reaches the canvas.
    QCOMPARE(first_invalid_pixel(canvas), std::nullopt);

    // Next use at another cell: same text, font and style on the canvas of that moment.
    const QImage afterApply = canvas.copy();
    handOver({30, 20});
    drive([&] {
        if (!modal("frmText")) return false;
        shown = dlg->previewImage();
        child<QPushButton>("cmdCancel")->click();
        return true;
    });
    QVERIFY(!dlg->run(canvas.image(), origin, Red, Yellow));
    QCOMPARE(shown, expected(4));
    QVERIFY(shown != afterApply);
    // The first run's picture must not survive: start() clears the result and Cancel leaves it
    // empty.
    QVERIFY(!dlg->result());
}

// Enter is Apply's key wherever the focus is, also right after a click on another button
// (which takes the focus): the text at the origin the clicks left lands on the canvas.
void TstTextDialog::enterApplies_data()
{
    QTest::addColumn<QString>("clicked");   // the control clicked before Enter, or empty
    QTest::addColumn<QPoint>("origin");     // the origin when Enter is pressed
    QTest::newRow("text box") << QString() << QPoint(10, 10);
    QTest::newRow("after cmdDOWN") << "cmdDOWN" << QPoint(10, 11);
    QTest::newRow("after cmdUL") << "cmdUL" << QPoint(9, 9);
    QTest::newRow("after cmdRIGHT") << "cmdRIGHT" << QPoint(11, 10);
    QTest::newRow("after Bold") << "chkBold" << QPoint(10, 10);
}

void TstTextDialog::enterApplies()
{
    QFETCH(QString, clicked);
    // Hides the fixture's member of the same name; here it is the origin expected when Enter is
    // pressed, which is why run() below gets its starting point as a literal.
    QFETCH(QPoint, origin);
    dlg->setText(QStringLiteral("Enter"));
    QImage shown;
    QPoint originAtEnter;
    // The step only records what it sees, and the checks follow after run(). A failed check
    // returns from the function it stands in, which does not work inside a step that must return a
    // bool and still close the dialog.
    bool stillOpen = false, focusFollowedClick = true;
    drive([&] {
        QWidget *w = modal("frmText");
        // Under load the dialog can be up before it has given the focus to its first control.
        if (!w || !QApplication::focusWidget()) return false;
        if (!clicked.isEmpty()) {
            // The common base class covers both the nudge buttons and the Bold check box.
            auto *b = child<QAbstractButton>(qPrintable(clicked));
            QTest::mouseClick(b, Qt::LeftButton);
            focusFollowedClick = QApplication::focusWidget() == b;
        }
        shown = dlg->previewImage();
        originAtEnter = dlg->origin();
        // Sent to whatever has the focus, as a real key press would be, so after a click the
        // button gets it first and not the text box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        stillOpen = dlg->isVisible();
        // If Enter did not close the dialog, Cancel does, so run() returns and the failure is
        // reported at once.
        if (stillOpen) child<QPushButton>("cmdCancel")->click();
        return true;
    });
    const std::optional<QImage> result = dlg->run(canvas.image(), {10, 10}, Red, Yellow);
    QVERIFY(focusFollowedClick);
    QVERIFY2(!stillOpen, "Enter did not close the dialog");
    QCOMPARE(originAtEnter, origin);
    QVERIFY2(result, "Enter did not apply");
    QCOMPARE(*result, shown);
}

void TstTextDialog::applyWithEmptyText()
{
    const QImage before = canvas.copy();
    handOver({3, 3});
    clickWhenShown("cmdOK");
    // Apply with no text still gives a result, equal to the canvas; a null image here would mean
    // that nothing came back.
    QCOMPARE(dlg->run(canvas.image(), origin, Red, Yellow).value_or(QImage()), before);
}

void TstTextDialog::cancelAndClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Escape key") << "escape";
    QTest::newRow("close command") << "close";
}

void TstTextDialog::cancelAndClose()
{
    QFETCH(QString, how);
    // Turns null if the dialog is destroyed, so the check after the run shows that closing only
    // hides it and the same object can be shown again.
    QPointer<TextDialog> guard(dlg);
    dlg->setText(QStringLiteral("Gone"));
    handOver({10, 10});
    const QImage before = canvas.copy();
    drive([&] {
        QWidget *w = modal("frmText");
        if (!w) return false;
        if (how == u"cancel") child<QPushButton>("cmdCancel")->click();
        else if (how == u"escape") QTest::keyClick(w, Qt::Key_Escape);
        else w->close();
        return true;
    });
    QVERIFY(!dlg->run(canvas.image(), origin, Red, Yellow));
    QVERIFY(guard);
    QVERIFY(!dlg->isVisible());

    // Shown again, it draws its text as usual.
    clickWhenShown("cmdOK");
    // exec() without start(), so canvas, text and origin are those of the cancelled run; the show
    // event draws them again and Apply returns the picture.
    dlg->exec();
    QVERIFY(dlg->result());
    QVERIFY(*dlg->result() != before);
}

void TstTextDialog::storedStyleWithoutRule_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("hidden option 7") << 7;
    QTest::newRow("hidden option 8") << 8;
    QTest::newRow("no such option") << 12;
    QTest::newRow("negative") << -3;
}

void TstTextDialog::storedStyleWithoutRule()
{
    QFETCH(int, style);
    // The text goes in while the style is still 0. Changing it after the bad style is set would
    // redraw and open the message box with no step ready to answer it.
    dlg->setText(QStringLiteral("Error"));
    handOver({10, 10});
    dlg->setTextStyle(style);   // as the settings store leaves it
    QStringList messages;
    QImage shown;
    answerMessages(&messages, [&] {
        // While the message is open it is the active modal window, so the preview is read only
        // after the message has been answered.
        if (!modal("frmText")) return false;
        shown = dlg->previewImage();
        child<QPushButton>("cmdCancel")->click();
        return true;
    });
    dlg->exec();
    // Exactly one entry: showing the dialog draws once, and neither setting the style nor
    // cancelling reports anything.
    QCOMPARE(messages, QStringList{QStringLiteral("textStyle error!")});
    QCOMPARE(shown, canvas.image());
    QCOMPARE(dlg->textStyle(), style);
    // Options 7 and 8 exist but are hidden, and 12 and -3 have no button at all; in each case the
    // user sees no visible option selected.
    for (int i = 0; i <= 5; ++i) QVERIFY(!dlg->styleOption(i)->isChecked());

    // A visible style option puts things right.
    dlg->styleOption(1)->click();
    QCOMPARE(dlg->textStyle(), 1);
    QCOMPARE(dlg->previewImage(), expected(1));
}

// What the settings store reads and writes: positions and text through the controls, whose
// handlers redraw the preview.
void TstTextDialog::storedSettings()
{
    handOver({1, 1});
    QCOMPARE(dlg->fontPosition(), 0);
    QCOMPARE(dlg->fontSizePosition(), 4);
    QCOMPARE(dlg->text(), QString());

    dlg->setText(QStringLiteral("HELLO"));
    QCOMPARE(child<QLineEdit>("txtMSG")->text(), QStringLiteral("HELLO"));
    QCOMPARE(dlg->previewImage(), expected(0));
    const QImage at8 = dlg->previewImage();

    dlg->setFontSizePosition(0);
    QCOMPARE(child<QComboBox>("cboFontSize")->currentText(), QStringLiteral(" 4"));
    QCOMPARE(dlg->previewImage(), expected(0));
    QVERIFY(dlg->previewImage() != at8);
    // 29 entries give positions 0 to 28. A position outside them, including -1, leaves the
    // selection as it was instead of clearing it.
    dlg->setFontSizePosition(99);   // not in the list: ignored
    QCOMPARE(dlg->fontSizePosition(), 0);
    dlg->setFontSizePosition(-1);
    QCOMPARE(dlg->fontSizePosition(), 0);

    const int fonts = child<QComboBox>("cboFont")->count();
    dlg->setFontPosition(fonts - 1);
    QCOMPARE(dlg->fontPosition(), fonts - 1);
    QCOMPARE(dlg->previewImage(), expected(0));
    // The count is one past the last valid position, the nearest value that must be ignored.
    dlg->setFontPosition(fonts);
    QCOMPARE(dlg->fontPosition(), fonts - 1);
}

void TstTextDialog::characterMap()
{
#ifndef Q_OS_UNIX
    QSKIP("the fake character-map program is a shell script");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray oldPath = qgetenv("PATH");
    // The search path holds only the empty temporary directory, so programs installed on the
    // machine cannot be found and started.
    qputenv("PATH", dir.path().toLocal8Bit());
    // A failed check returns early; the guard restores the path on that way out too, so later
    // tests are not affected.
    auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });

    // None installed: the user is told.
    QStringList messages;
    bool done = false;
    // `done` stays false over both clicks, so one driver answers the first message and would also
    // catch an unwanted one after the second click.
    answerMessages(&messages, [&] { return done; });
    // Returns only after the driver has answered the message, so the list can be checked straight
    // away.
    child<QPushButton>("cmdChar")->click();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral("gucharmap")), qPrintable(messages[0]));

    // Installed: it is started directly, without arguments and without a message.
    const QString program = dir.filePath(TextDialog::characterMapPrograms().constFirst());
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script creates an empty file beside itself named after its argument count, so started-0
    // proves a start without arguments. It uses only shell built-ins, because the search path
    // offers no other commands.
    script.write("#!/bin/sh\n: > \"${0%/*}/started-$#\"\n");
    script.close();
    // The file needs the execute permission before it can be started as a program.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    messages.clear();
    child<QPushButton>("cmdChar")->click();
    // The program runs detached, so its file may appear some time after the click returns; the
    // wait also keeps the event loop going.
    QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("started-0"))));
    QVERIFY(messages.isEmpty());
    done = true;
#endif
}

void TstTextDialog::helpSendsF1()
{
    struct F1Spy : QObject {
        int seen = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F1) ++seen;
            // Returning false passes the key on, so the spy counts it without changing what the
            // dialog does with it.
            return false;
        }
    } spy;
    dlg->installEventFilter(&spy);
    child<QPushButton>("cmdHelp")->click();
    // Waits for the key, so the test does not depend on whether it is delivered during the click
    // or later from the event loop.
    QTRY_COMPARE(spy.seen, 1);
    dlg->removeEventFilter(&spy);
}

// Expands to a main() that creates the application object and runs the private slots, feeding each
// test from its _data function where there is one. As the class is declared in a source file, its
// generated meta-object code has to be included after it.
QTEST_MAIN(TstTextDialog)
#include "tst_textdialog.moc"
