// SPDX-License-Identifier: MIT
// The resample dialog: its controls, the value labels, Reset Defaults, and what a run gives back
// (nothing after Cancel, Esc or close; the reduced picture after OK).
#include "core/canvas/canvas.h"
#include "ui/common/settings.h"
#include "ui/common/cues.h"
#include "core/color/consolecolor.h"
#include "core/imaging/dither.h"
#include "ui/dialogs/resampledialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QtTest>
#include <functional>

using namespace kpx;

namespace {

// A photo-like picture for the canvas: many colours, so every method gives its own result.
QImage colourful_picture()
{
    // The size is that of the previews at scale 1. The channels stay within a byte: red reaches 79
    // * 3 + 10 = 247, green 47 * 5 = 235, and blue at most 229.
    QImage img(80, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x) img.setPixel(x, y, qRgb(x * 3 + 10, y * 5, (x * y) % 200 + 30));
    return img;
}

} // namespace

// Each test function, and each data row, gets a new dialog and an empty canvas from init(), so no
// method or value carries over between them. Tests either set a picture on the dialog directly and
// read the preview, or go through resample() for a full modal run.
class TstResampleDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controls();
    void valueLabels();
    void scrollSteps_data();
    void scrollSteps();
    void resetDefaults();
    void methodClickRecomputes();
    void pairedCells();
    void cancelLeavesCanvas_data();
    void cancelLeavesCanvas();
    void methodKeptAfterCancel();
    void okReplacesCanvas();
    void consolePictureUnchanged();
    void helpSendsF1();
    void enterPressesOk();
    void settingsKept();
    void previewsGrowInWholePixels_data();
    void previewsGrowInWholePixels();

private:
    // Runs the dialog on the canvas; `inside` runs while the dialog is shown modally and must close it.
    std::optional<QImage> resample(const std::function<void(ResampleDialog *)> &inside);
    // A missing name ends the program through qFatal, so callers use the result without a check.
    // The search covers everything below m_dialog; once a second dialog is parented to it a name
    // can match twice, which is why resetDefaults() searches d2 itself.
    template <class T> T *child(const char *name)
    {
        T *w = m_dialog->findChild<T *>(QString::fromLatin1(name));
        if (!w) qFatal("no child %s", name);
        return w;
    }

    Cues m_cues;
    Canvas m_canvas;
    ResampleDialog *m_dialog = nullptr;
};

void TstResampleDialog::init()
{
    m_canvas = Canvas();
    m_dialog = new ResampleDialog(m_cues, nullptr);
}

void TstResampleDialog::cleanup()
{
    // Runs after a failed test too, so m_dialog must point to a live dialog or be null at every
    // exit. settingsKept() replaces the dialog and relies on this to delete the new one.
    delete m_dialog;
    m_dialog = nullptr;
}

// Queues a zero timer and then calls run(), whose modal event loop fires it; the timer hands the
// open dialog to `inside`. The return value is what run() gave: a picture after OK, nothing after
// any other way of closing.
std::optional<QImage> TstResampleDialog::resample(const std::function<void(ResampleDialog *)> &inside)
{
    bool ran = false;
    QTimer::singleShot(0, this, [&] {
        auto *d = qobject_cast<ResampleDialog *>(QApplication::activeModalWidget());
        // A failing QVERIFY returns from the lambda it stands in, not from the test. The same
        // holds within `inside`, after which control comes back here and the dialog is still
        // closed.
        QVERIFY(d == m_dialog);
        QVERIFY(d->isVisible());
        ran = true;
        inside(d);
        if (d->isVisible()) d->reject();   // never leave a test hanging
    });
    // The dialog works on a copy of the canvas, so the reduced picture reaches the caller through
    // the result alone.
    const std::optional<QImage> result = m_dialog->run(m_canvas.copy());
    // QVERIFY expands to a plain return on failure, which does not compile in a function that
    // returns a value, hence the small lambda. The failure is recorded and the result is still
    // returned.
    [&] { QVERIFY(ran); }();
    return result;
}

void TstResampleDialog::controls()
{
    QCOMPARE(m_dialog->objectName(), QStringLiteral("frmDither"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Dither to ANSI compatible 16-color palette"));
    QCOMPARE(m_dialog->property("helpContextId").toInt(), 5000);
    QCOMPARE(m_dialog->size(), QSize(494, 221));
    QCOMPARE(m_dialog->minimumSize(), QSize(494, 221));   // it may be enlarged
    QVERIFY(m_dialog->maximumWidth() > 1920 && m_dialog->maximumHeight() > 1080);
    QCOMPARE(m_dialog->geometry().topLeft(), QPoint(73, 142));
    QVERIFY(!m_dialog->isVisible());

    // The two value labels start as a bare "0". The signed form "+ 0" appears once a value has
    // changed and come back, as valueLabels() checks.
    const std::pair<const char *, const char *> labels[] = {
        {"Label2", "Brightness:"}, {"lblBright", "0"}, {"Label3", "Contrast:"}, {"lblContrast", "0"},
        {"Label6", "Dither Type:"}, {"Label4", "Before:"}, {"Label1", "After:"}};
    for (auto [name, text] : labels) QCOMPARE(child<QLabel>(name)->text(), QString::fromLatin1(text));
    const std::pair<const char *, const char *> buttons[] = {
        {"cmdHelp", "&Help"}, {"cmdDefaults", "&Reset Defaults"}, {"cmdOK", "&OK"}, {"cmdExit", "&Cancel"}};
    for (auto [name, text] : buttons) {
        auto *b = child<QPushButton>(name);
        QCOMPARE(b->text(), QString::fromLatin1(text));
        // OK is the default button (Enter presses it); no other takes Enter after a click.
        QCOMPARE(b->isDefault(), QByteArray(name) == "cmdOK");
    }
    // The buttons stand 20 pixels apart, so number 3 is at y = 44 + 60 = 104, the place
    // previewsGrowInWholePixels() expects after enlarging as well.
    for (int i = 0; i < 8; ++i) {
        auto *opt = child<QRadioButton>(qPrintable(QStringLiteral("optDitherType_%1").arg(i)));
        QCOMPARE(opt->text(), QString::fromLatin1(kDitherMethods[i].caption));
        QCOMPARE(opt->geometry(), QRect(123, 44 + 20 * i, 120, 15));
        QCOMPARE(opt->isChecked(), i == 0);
    }
    QCOMPARE(child<QWidget>("picBefore")->geometry(), QRect(297, 48, 80, 48));
    QCOMPARE(child<QWidget>("picAfter")->geometry(), QRect(297, 132, 80, 48));
    for (const char *name : {"scrBright", "scrContrast"}) {
        auto *s = child<QScrollBar>(name);
        QCOMPARE(s->orientation(), Qt::Vertical);
        QCOMPARE(s->value(), 0);
        QCOMPARE(s->minimum(), -1000);
        QCOMPARE(s->maximum(), 1000);
        QVERIFY(s->invertedAppearance());   // +1000 at the top
        QCOMPARE(s->singleStep(), 10);
        QCOMPARE(s->pageStep(), 100);
        QVERIFY(!s->hasTracking());         // a drag counts when it ends
    }
}

void TstResampleDialog::valueLabels()
{
    auto *scr = child<QScrollBar>("scrBright");
    auto *lbl = child<QLabel>("lblBright");
    // Zero and above are written with a plus sign and a space, negative values with a bare minus
    // sign. Each bar writes to its own label, so the last check finds brightness still at -40
    // after contrast has moved.
    scr->setValue(250);
    QCOMPARE(lbl->text(), QStringLiteral("+ 250"));
    scr->setValue(0);
    QCOMPARE(lbl->text(), QStringLiteral("+ 0"));
    scr->setValue(-40);
    QCOMPARE(lbl->text(), QStringLiteral("-40"));
    auto *contrast = child<QScrollBar>("scrContrast");
    contrast->setValue(-1000);
    QCOMPARE(child<QLabel>("lblContrast")->text(), QStringLiteral("-1000"));
    contrast->setValue(1000);
    QCOMPARE(child<QLabel>("lblContrast")->text(), QStringLiteral("+ 1000"));
    QCOMPARE(lbl->text(), QStringLiteral("-40"));
}

// Clicks on the real scroll bars: +1000 is at the top, so the top arrow and a click in the track
// above the thumb raise the value, and the thumb always moves towards the click.
void TstResampleDialog::scrollSteps_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("part");     // a QStyle::SubControl of the scroll bar
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("label");
    for (const char *bar : {"Bright", "Contrast"}) {
        const QString b = QString::fromLatin1(bar);
        // SubLine and SubPage are the parts above the thumb. In an ordinary vertical bar they
        // lower the value; here they must raise it, by the single step of 10 and the page step of
        // 100.
        QTest::addRow("%s top arrow", bar) << b << int(QStyle::SC_ScrollBarSubLine) << 0 << 10 << "+ 10";
        QTest::addRow("%s bottom arrow", bar) << b << int(QStyle::SC_ScrollBarAddLine) << 0 << -10 << "-10";
        QTest::addRow("%s track above thumb", bar) << b << int(QStyle::SC_ScrollBarSubPage) << 0 << 100 << "+ 100";
        QTest::addRow("%s track below thumb", bar) << b << int(QStyle::SC_ScrollBarAddPage) << 0 << -100 << "-100";
    }
    // These two rows check the limits: 995 + 10 would be 1005 and stops at 1000, and -950 - 100
    // would be -1050 and stops at -1000.
    QTest::newRow("top arrow near the top end") << "Bright" << int(QStyle::SC_ScrollBarSubLine) << 995 << 1000 << "+ 1000";
    QTest::newRow("track below, near the bottom end") << "Contrast" << int(QStyle::SC_ScrollBarAddPage) << -950 << -1000 << "-1000";
}

void TstResampleDialog::scrollSteps()
{
    QFETCH(QString, bar);
    QFETCH(int, part);
    QFETCH(int, start);
    QFETCH(int, expected);
    QFETCH(QString, label);
    m_dialog->setBeforePicture(colourful_picture());
    m_dialog->show();
    // The click goes to a place worked out from the bar's size on screen, so the window must be
    // laid out and exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    auto *scr = child<QScrollBar>(qPrintable(QStringLiteral("scr") + bar));
    scr->setValue(start);

    // Asks the style where a part of the bar lies, in the bar's own coordinates. The option is
    // filled by hand because the bar's initStyleOption() is protected. It reads the current value
    // on every call, so calling it again after the click gives the new thumb position.
    const auto partRect = [scr](QStyle::SubControl sc) {
        QStyleOptionSlider opt;
        opt.initFrom(scr);
        opt.orientation = scr->orientation();
        opt.minimum = scr->minimum();
        opt.maximum = scr->maximum();
        opt.sliderPosition = scr->sliderPosition();
        opt.sliderValue = scr->value();
        opt.singleStep = scr->singleStep();
        opt.pageStep = scr->pageStep();
        // Without this the style would place the thumb mirrored: at value 995 it would be reported
        // near the bottom instead of near the top.
        opt.upsideDown = scr->invertedAppearance();
        return scr->style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, scr);
    };
    const QRect target = partRect(QStyle::SubControl(part));
    // Some styles draw no arrows. The centre of an empty rectangle would then send the click to an
    // unrelated spot and give a misleading failure.
    QVERIFY2(!target.isEmpty(), "the scroll bar has no such part");
    const QPoint click = target.center();
    // Must be measured before the click, as the thumb moves with the value.
    const int thumbBefore = partRect(QStyle::SC_ScrollBarSlider).center().y();

    QTest::mouseClick(scr, Qt::LeftButton, Qt::NoModifier, click);
    QCOMPARE(scr->value(), expected);
    QCOMPARE(child<QLabel>(qPrintable(QStringLiteral("lbl") + bar))->text(), label);
    QCOMPARE(bar == u"Bright" ? m_dialog->brightness() : m_dialog->contrast(), expected);
    const int thumbAfter = partRect(QStyle::SC_ScrollBarSlider).center().y();
    // One arrow step is a quarter of a pixel here: the thumb must not move away. A track
    // click moves it a few pixels, towards the click.
    const int before = std::abs(thumbBefore - click.y()), after = std::abs(thumbAfter - click.y());
    const bool track = part == QStyle::SC_ScrollBarSubPage || part == QStyle::SC_ScrollBarAddPage;
    if (expected != 1000 && expected != -1000)   // at an end the thumb may already touch the arrow
        QVERIFY2(track ? after < before : after <= before,
                 qPrintable(QStringLiteral("thumb at %1, then %2, click at %3").arg(thumbBefore).arg(thumbAfter).arg(click.y())));
    // The preview follows the new value.
    const int b = bar == u"Bright" ? expected : 0, c = bar == u"Bright" ? 0 : expected;
    QCOMPARE(m_dialog->afterPicture(), reduce_to_console(colourful_picture(), DitherMethod::Nearest, b, c));

    // The wheel rolled up (away from the user) raises the value as well.
    const int valueBefore = scr->value();
    // An angle of 120 is one notch of an ordinary wheel. In the row that ends at 1000 the bar has
    // no room left, so the check below then expects the value not to rise: both sides are false.
    QWheelEvent wheel(QPointF(5, 30), scr->mapToGlobal(QPointF(5, 30)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scr, &wheel);
    QCOMPARE(scr->value() > valueBefore, valueBefore < 1000);
}

void TstResampleDialog::resetDefaults()
{
    // Giving the picture directly lets the preview be computed without a modal run. All three
    // values are moved off their defaults so that the reset has something to undo in each.
    m_dialog->setBeforePicture(colourful_picture());
    child<QScrollBar>("scrBright")->setValue(250);
    child<QScrollBar>("scrContrast")->setValue(-100);
    child<QRadioButton>("optDitherType_4")->click();
    QCOMPARE(m_dialog->ditherType(), 4);
    QCOMPARE(m_dialog->afterPicture(), reduce_to_console(colourful_picture(), DitherMethod::Sierra, 250, -100));

    child<QPushButton>("cmdDefaults")->click();
    QCOMPARE(m_dialog->brightness(), 0);
    QCOMPARE(m_dialog->contrast(), 0);
    QCOMPARE(m_dialog->ditherType(), 0);
    QVERIFY(child<QRadioButton>("optDitherType_0")->isChecked());
    QCOMPARE(child<QLabel>("lblBright")->text(), QStringLiteral("+ 0"));
    QCOMPARE(child<QLabel>("lblContrast")->text(), QStringLiteral("+ 0"));
    QCOMPARE(m_dialog->afterPicture(), reduce_to_console(colourful_picture(), DitherMethod::Nearest, 0, 0));

    // From the defaults, Reset Defaults leaves the labels alone but still recomputes.
    auto *d2 = new ResampleDialog(m_cues, m_dialog);
    d2->setBeforePicture(colourful_picture());
    // Setting the picture alone computes no preview, so the one found after the click must come
    // from Reset Defaults.
    QVERIFY(d2->afterPicture().isNull());
    d2->findChild<QPushButton *>(QStringLiteral("cmdDefaults"))->click();
    // The bars already stand at 0, so no value changes and the label keeps its first form, "0" and
    // not "+ 0".
    QCOMPARE(d2->findChild<QLabel *>(QStringLiteral("lblBright"))->text(), QStringLiteral("0"));
    QCOMPARE(d2->afterPicture(), reduce_to_console(colourful_picture(), DitherMethod::Nearest, 0, 0));
}

// "Paired cells" recomputes the preview with paired cells, for every method, Best included; the
// settings file remembers it (0 or 1; other values leave the box as it is).
void TstResampleDialog::pairedCells()
{
    m_dialog->setBeforePicture(colourful_picture());
    auto *box = child<QCheckBox>("chkPaired");
    QCOMPARE(box->text(), QStringLiteral("Paired cells"));
    QVERIFY(!box->isChecked());
    child<QRadioButton>("optDitherType_8")->click();
    QCOMPARE(m_dialog->afterPicture(), reduce_to_console(colourful_picture(), DitherMethod::Best));
    // Shows that this picture does break the pairing rule when the box is off; without that, the
    // count of 0 after the click would prove nothing.
    QVERIFY(paired_conflicts(m_dialog->afterPicture()) > 0);
    box->click();
    QCOMPARE(m_dialog->afterPicture(), reduce_to_console(colourful_picture(), DitherMethod::Best, 0, 0, CellPairing::Paired));
    QCOMPARE(paired_conflicts(m_dialog->afterPicture()), 0);
    // Choosing another method must keep the pairing on, so the expected picture is again built
    // with paired cells.
    child<QRadioButton>("optDitherType_1")->click();
    QCOMPARE(m_dialog->afterPicture(), reduce_to_console(colourful_picture(), DitherMethod::FloydSteinberg, 0, 0, CellPairing::Paired));
    // Reset Defaults leaves the box alone: it is a setting, not a value of this run.
    child<QPushButton>("cmdDefaults")->click();
    QVERIFY(box->isChecked());

    SettingsBinding binding;
    // Fills the binding with get and set functions that work on this dialog's live controls: set()
    // returns whether the value was accepted, and get() reads the present state.
    m_dialog->bindSettings(binding);
    QCOMPARE(binding.pairedCells.get(), 1);
    QVERIFY(binding.pairedCells.set(0));
    QVERIFY(!box->isChecked());
    QCOMPARE(binding.pairedCells.get(), 0);
    // The box is off at this point, so a refused 2 that still counted as "on" would show up in the
    // next check.
    QVERIFY(!binding.pairedCells.set(2));
    QVERIFY(!box->isChecked());
    QVERIFY(binding.pairedCells.set(1));
    QVERIFY(box->isChecked());
}

void TstResampleDialog::methodClickRecomputes()
{
    m_dialog->setBeforePicture(colourful_picture());
    // Each number differs from the one before it and from the starting 0, so every click really
    // changes the method.
    for (int i : {6, 1, 7}) {
        child<QRadioButton>(qPrintable(QStringLiteral("optDitherType_%1").arg(i)))->click();
        QCOMPARE(m_dialog->ditherType(), i);
        QCOMPARE(m_dialog->afterPicture(), reduce_to_console(colourful_picture(), DitherMethod(i)));
    }
    // The source picture stays as given, so each method reduces the original and not the result of
    // the previous one.
    QCOMPARE(m_dialog->beforePicture(), colourful_picture());
}

void TstResampleDialog::cancelLeavesCanvas_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("window close") << 1;
    QTest::newRow("Esc") << 2;
}

void TstResampleDialog::cancelLeavesCanvas()
{
    QFETCH(int, how);
    m_canvas.setBasePicture(colourful_picture());
    // The line makes the canvas differ from its base picture, so a dialog given just the base
    // picture would fail the first check below.
    m_canvas.drawLine({0, 0}, {79, 47}, console_rgb(14));
    const QImage before = m_canvas.copy();
    const std::optional<QImage> result = resample([&](ResampleDialog *d) {
        QCOMPARE(d->beforePicture(), before);   // strokes included
        QVERIFY(!d->afterPicture().isNull());   // the first preview is computed on opening
        // A method and a brightness are chosen before closing, so the empty result below cannot be
        // put down to nothing having changed.
        child<QRadioButton>("optDitherType_1")->click();
        child<QScrollBar>("scrBright")->setValue(300);
        if (how == 0) child<QPushButton>("cmdExit")->click();
        else if (how == 1) d->close();
        else QTest::keyClick(d, Qt::Key_Escape);
        // Checked here, before resample() closes a dialog that is still open, so that it is the
        // tested way of closing that counts.
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!result);
}

void TstResampleDialog::methodKeptAfterCancel()
{
    m_canvas.setBasePicture(colourful_picture());
    resample([&](ResampleDialog *) {
        child<QRadioButton>("optDitherType_3")->click();
        child<QPushButton>("cmdExit")->click();
    });
    resample([&](ResampleDialog *d) {
        QVERIFY(child<QRadioButton>("optDitherType_3")->isChecked());
        // No method is clicked in this second run: the preview computed on opening must already
        // use the method left from the cancelled one.
        QCOMPARE(d->afterPicture(), reduce_to_console(colourful_picture(), DitherMethod::Burkes));
        child<QPushButton>("cmdExit")->click();
    });
    QCOMPARE(m_dialog->ditherType(), 3);
}

void TstResampleDialog::okReplacesCanvas()
{
    m_canvas.setBasePicture(colourful_picture());
    QImage preview;
    const std::optional<QImage> result = resample([&](ResampleDialog *d) {
        child<QRadioButton>("optDitherType_1")->click();
        child<QScrollBar>("scrContrast")->setValue(200);
        // Kept from the open dialog, to show after the run that OK returns exactly the picture
        // that was previewed.
        preview = d->afterPicture();
        child<QPushButton>("cmdOK")->click();
        QVERIFY(!d->isVisible());
    });
    QVERIFY(result);
    QCOMPARE(preview, reduce_to_console(colourful_picture(), DitherMethod::FloydSteinberg, 0, 200));
    QCOMPARE(*result, preview);
    // The result is put back on a canvas as a caller would do, and each of its pixels must be
    // recognised there as a console colour; a negative answer fails.
    Canvas reduced;
    reduced.setBasePicture(*result);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x) QVERIFY(reduced.pixel(x, y) >= 0 && console_color_of(reduced.pixel(x, y)) >= 0);
}

void TstResampleDialog::consolePictureUnchanged()
{
    // Blocks of 5 x 3 pixels in all 16 colours: along the top row x / 5 already runs from 0 to 15.
    // With the default method and both values at 0, such a picture must come through unchanged.
    QImage console(80, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x) console.setPixel(x, y, console_rgb((x / 5 + y / 3) % 16));
    m_canvas.setBasePicture(console);
    const std::optional<QImage> result = resample([&](ResampleDialog *d) {
        QCOMPARE(d->afterPicture(), d->beforePicture());
        child<QPushButton>("cmdOK")->click();
    });
    QVERIFY(result);
    // QImage comparison also looks at the format, so the result is brought to the format of the
    // original and the check is about the pixels.
    QCOMPARE(result->convertToFormat(QImage::Format_RGB32), console);
}

void TstResampleDialog::helpSendsF1()
{
    // Counts F1 presses and returns false, so the events still reach the dialog. Releases are left
    // out, otherwise one keystroke could count twice.
    struct F1Spy : QObject {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F1) ++presses;
            return false;
        }
    } spy;
    m_dialog->installEventFilter(&spy);
    // No event loop runs between this click and the check of the count, so the key press must be
    // delivered during the click itself.
    child<QPushButton>("cmdHelp")->click();
    m_dialog->removeEventFilter(&spy);
    QCOMPARE(spy.presses, 1);
}


void TstResampleDialog::enterPressesOk()
{
    m_canvas.setBasePicture(colourful_picture());
    const std::optional<QImage> result = resample([&](ResampleDialog *d) {
        child<QRadioButton>("optDitherType_1")->click();   // the focus on a method, as after a click
        // The key goes to the focus widget, as from a real keyboard. A radio button does not use
        // Return, so it passes up to the dialog, which presses its default button. If the
        // application has no focus widget, the dialog gets the key directly.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Return);
        QVERIFY(!d->isVisible());
    });
    QVERIFY(result);
    QCOMPARE(*result, reduce_to_console(colourful_picture(), DitherMethod::FloydSteinberg));
}

// The method, brightness and contrast of the last run are kept in the settings and shown and
// used by the next run; values the dialog does not offer are refused.
void TstResampleDialog::settingsKept()
{
    SettingsBinding binding;
    m_dialog->bindSettings(binding);
    QCOMPARE(binding.resampleMethod.get(), 0);   // the first run's defaults
    QCOMPARE(binding.brightness.get(), 0);
    QCOMPARE(binding.contrast.get(), 0);
    m_canvas.setBasePicture(colourful_picture());
    resample([&](ResampleDialog *) {
        child<QRadioButton>("optDitherType_6")->click();
        child<QScrollBar>("scrBright")->setValue(120);
        child<QScrollBar>("scrContrast")->setValue(-80);
        child<QPushButton>("cmdOK")->click();
    });
    // The binding was made before the run and still gives the new values, so it reads the dialog
    // and does not hold a snapshot.
    QCOMPARE(binding.resampleMethod.get(), 6);
    QCOMPARE(binding.brightness.get(), 120);
    QCOMPARE(binding.contrast.get(), -80);

    // The next start: a new dialog given the stored values.
    delete m_dialog;
    // The old binding belongs to the deleted dialog and must not be used from here on; the new
    // dialog gets its own.
    m_dialog = new ResampleDialog(m_cues, nullptr);
    SettingsBinding next;
    m_dialog->bindSettings(next);
    QVERIFY(next.resampleMethod.set(6));
    QVERIFY(next.brightness.set(120));
    QVERIFY(next.contrast.set(-80));
    // These are the first values outside each range: one past the last method, one below the
    // first, and one step beyond the bars' ends at 1000 and -1000. The run below shows that the
    // refusals left the accepted values in place.
    QVERIFY(!next.resampleMethod.set(kDitherMethodCount));
    QVERIFY(!next.resampleMethod.set(-1));
    QVERIFY(!next.brightness.set(1001));
    QVERIFY(!next.contrast.set(-1001));
    // Nothing is changed in this run; the stored values alone must set the controls and produce
    // the result.
    const std::optional<QImage> result = resample([&](ResampleDialog *) {
        QVERIFY(child<QRadioButton>("optDitherType_6")->isChecked());
        QCOMPARE(child<QLabel>("lblBright")->text(), QStringLiteral("+ 120"));
        QCOMPARE(child<QLabel>("lblContrast")->text(), QStringLiteral("-80"));
        child<QPushButton>("cmdOK")->click();
    });
    QVERIFY(result);
    QCOMPARE(*result, reduce_to_console(colourful_picture(), DitherMethod(6), 120, -80));
}

// Enlarged, the dialog gives the room to the two previews, each pixel a square of whole screen
// pixels (at least 4 on a large window); the controls on the left keep their places.
void TstResampleDialog::previewsGrowInWholePixels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("scale");
    QTest::newRow("smallest") << QSize(494, 221) << 1;
    // At scale 4 each preview is 320 x 192, and the two, one above the other, take 384 of the 600
    // pixels in height. At scale 9 in the next row they take 2 * 432 = 864 of 1000.
    QTest::newRow("enlarged") << QSize(900, 600) << 4;
    QTest::newRow("large screen") << QSize(1900, 1000) << 9;
}

void TstResampleDialog::previewsGrowInWholePixels()
{
    QFETCH(QSize, size);
    QFETCH(int, scale);
    // At another scale factor the grabbed picture has more pixels than the widget's logical size,
    // and the pixel arithmetic below would not hold.
    if (!qFuzzyCompare(qApp->devicePixelRatio(), 1.0)) QSKIP("sizes in pixels at a scale factor of 1");
    m_canvas.setBasePicture(colourful_picture());
    QImage shot, after;
    QRect okPlace;
    resample([&](ResampleDialog *d) {
        d->resize(size);
        // The window system may apply a new size later, so the check is repeated until it fits.
        // What follows depends on the layout at that size.
        QTRY_COMPARE(d->size(), size);
        QCOMPARE(d->previewScale(), scale);
        QCOMPARE(child<QWidget>("optDitherType_3")->geometry(), QRect(123, 104, 120, 15));
        // For the 900 x 600 row the bottom right corner must come to (486 + 406, 181 + 379) =
        // (892, 560), which is checked after the run.
        okPlace = child<QWidget>("cmdOK")->geometry();
        after = d->afterPicture();
        shot = child<QWidget>("picAfter")->grab().toImage();
        // The upper preview grows downwards, so it must still end above the "After:" label.
        QVERIFY(child<QWidget>("picBefore")->geometry().bottom() < child<QWidget>("Label1")->geometry().top());
        d->reject();
    });
    // OK keeps its distance from the bottom right corner.
    QCOMPARE(okPlace.bottomRight(), QPoint(486, 181) + QPoint(size.width() - 494, size.height() - 221));
    QVERIFY(shot.width() >= 80 * scale && shot.height() >= 48 * scale);
    // The widget may be larger than the enlarged picture, which is centred in it; half the spare
    // room on each axis is where the picture starts.
    const QPoint o((shot.width() - 80 * scale) / 2, (shot.height() - 48 * scale) / 2);
    // Tests the first and last screen pixel of every square. At scale 4, picture pixel (2, 1)
    // covers offsets (8, 4) to (11, 7), and both ends must have its exact colour, which blending
    // or a shift by one would spoil. At scale 1 the two corners are the same pixel.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x)
            for (const QPoint corner : {QPoint(0, 0), QPoint(scale - 1, scale - 1)})
                QCOMPARE(shot.pixel(o + QPoint(x, y) * scale + corner), after.pixel(x, y));
}

QTEST_MAIN(TstResampleDialog)
#include "tst_resampledialog.moc"
