// SPDX-License-Identifier: MIT
#include "core/canvas/document.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kpx;

namespace {

// Checks the document's undo history, modified mark, title and signals. Changes go in as steps,
// either opened and closed around the drawing or made in one call with edit or receive. Pictures
// copied after each step are compared with the canvas after undo and redo, and QSignalSpy counts
// the announcements. A spy counts only from its creation, so its place in a test decides which
// changes are included.
const QRgb kRed = qRgb(255, 0, 0);

// A stroke as the tools make one: a step opened, drawn into, closed.
void stroke(Document &doc, QPoint from, QPoint to)
{
    doc.beginStep();
    doc.canvas().drawLine(from, to, kRed);
    doc.endStep();
}

} // namespace

class TestDocument : public QObject {
    Q_OBJECT
private slots:
    void threeStrokesUndoneAndRedone();
    void newStepDropsRedo();
    void unchangedStepIsNoStep();
    void historyKeepsTheLastHundred();
    void undoPictureIsWhereUndoGoes();
    void backgroundChangeIsUndone();
    void modifiedFollowsSavedPicture();
    void title();
    void signalsOfEachChange_data();
    void signalsOfEachChange();
};

void TestDocument::threeStrokesUndoneAndRedone()
{
    Document doc;
    QSignalSpy changed(&doc, &Document::changed);
    // pictures[i] holds the canvas after i strokes, beginning with the blank one. Copies are kept
    // because the canvas goes on changing.
    QList<QImage> pictures{doc.canvas().copy()};
    for (int i = 0; i < 3; ++i) {
        stroke(doc, {0, i * 10}, {70, i * 10 + 5});
        pictures << doc.canvas().copy();
    }
    QCOMPARE(changed.count(), 3);
    QCOMPARE(doc.undoCount(), 3);
    // Undoing the third stroke leads to pictures[2], so the walk back starts there and ends at the
    // blank picture.
    for (int i = 2; i >= 0; --i) {
        QVERIFY(doc.undo());
        QCOMPARE(doc.canvas().image(), pictures[i]);
    }
    QVERIFY(!doc.canUndo());
    QVERIFY(!doc.undo());
    QCOMPARE(doc.canvas().image(), pictures[0]);
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(doc.redo());
        QCOMPARE(doc.canvas().image(), pictures[i]);
    }
    QVERIFY(!doc.redo());
    // Three strokes, three undos and three redos. The undo and the redo that returned false add
    // nothing.
    QCOMPARE(changed.count(), 3 + 6);
}

void TestDocument::newStepDropsRedo()
{
    Document doc;
    stroke(doc, {0, 0}, {10, 0});
    stroke(doc, {0, 5}, {10, 5});
    doc.undo();
    QVERIFY(doc.canRedo());
    // Drawn after an undo, this stroke takes the place of the one on row 5, so the next undo leads
    // to the picture with row 0 alone.
    stroke(doc, {0, 9}, {10, 9});
    QVERIFY(!doc.canRedo());
    doc.undo();
    QCOMPARE(doc.canvas().rgbAt(0, 5), qRgb(0, 0, 0));
    QCOMPARE(doc.canvas().rgbAt(0, 0), kRed);
}

void TestDocument::unchangedStepIsNoStep()
{
    Document doc;
    QSignalSpy history(&doc, &Document::historyChanged);
    doc.edit([](Canvas &c) { c.floodFill({3, 3}, qRgb(0, 0, 0)); });   // already black
    // The base changes but the visible picture does not, so this makes no step either.
    doc.edit([](Canvas &c) { c.makeDrawnImageBase(); });
    QCOMPARE(doc.undoCount(), 0);
    QCOMPARE(history.count(), 0);
    QVERIFY(!doc.isModified());
}

void TestDocument::historyKeepsTheLastHundred()
{
    Document doc;
    // Each dot must land on a fresh pixel, since an edit that changes nothing adds no step. The
    // column wraps after 80: i = 85 gives (5, 1).
    for (int i = 0; i < Document::kHistoryLimit + 20; ++i)
        doc.edit([i](Canvas &c) { c.drawDot({i % 80, i / 80}, kRed); });
    QCOMPARE(doc.undoCount(), Document::kHistoryLimit);
    // undo() returns false once the history is used up, which ends the loop.
    while (doc.undo()) {}
    // The oldest 20 dots are part of the oldest picture kept.
    QCOMPARE(doc.canvas().rgbAt(19, 0), kRed);
    QCOMPARE(doc.canvas().rgbAt(20, 0), qRgb(0, 0, 0));
}

void TestDocument::undoPictureIsWhereUndoGoes()
{
    Document doc;
    // With nothing to undo in a new document, the undo picture is the blank canvas.
    QCOMPARE(doc.undoPicture(), Canvas().image());
    stroke(doc, {0, 0}, {10, 10});
    const QImage one = doc.canvas().copy();
    stroke(doc, {20, 0}, {30, 10});
    QCOMPARE(doc.undoPicture(), one);
    doc.undo();
    QCOMPARE(doc.canvas().image(), one);
    QCOMPARE(doc.undoPicture(), Canvas().image());
    doc.redo();
    // Redo moves the undo picture forward again, so it follows the position in the history and not
    // just the newest step.
    QCOMPARE(doc.undoPicture(), one);
}

void TestDocument::backgroundChangeIsUndone()
{
    Document doc;
    doc.edit([](Canvas &c) { c.setBackgroundColor(qRgb(0, 0, 170)); });
    QCOMPARE(doc.undoCount(), 1);
    doc.undo();
    // Reads the setting itself, not a pixel: undo has to restore the canvas's background colour
    // along with its picture.
    QCOMPARE(doc.canvas().backgroundColor(), qRgb(0, 0, 0));
    doc.redo();
    QCOMPARE(doc.canvas().backgroundColor(), qRgb(0, 0, 170));
}

void TestDocument::modifiedFollowsSavedPicture()
{
    Document doc;
    QSignalSpy modified(&doc, &Document::modifiedChanged);
    QVERIFY(!doc.isModified());
    stroke(doc, {0, 0}, {5, 5});
    QVERIFY(doc.isModified());
    doc.markSaved();
    QVERIFY(!doc.isModified());
    stroke(doc, {9, 0}, {9, 5});
    QVERIFY(doc.isModified());
    doc.undo();   // back to the saved picture
    QVERIFY(!doc.isModified());
    // Going back beyond the saved picture counts as modified too, and the redo returns to the
    // saved state.
    doc.undo();
    QVERIFY(doc.isModified());
    doc.redo();
    QVERIFY(!doc.isModified());
    // One signal for each flip: stroke, save, stroke, undo, undo, redo.
    QCOMPARE(modified.count(), 6);
}

void TestDocument::title()
{
    Document doc;
    QSignalSpy titles(&doc, &Document::titleChanged);
    QCOMPARE(doc.fileTitle(), QString("UNTITLED"));
    doc.setTitle("KPX [Untitled]");
    // Setting the same title twice must give a single signal.
    doc.setTitle("KPX [Untitled]");
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.at(0).at(0).toString(), QString("KPX [Untitled]"));
}

// Each change announces itself once: changed() for the views (each draw of a stroke at once,
// the close of the stroke no more), historyChanged() for each step, received() for a picture
// from outside the tools, even one that leaves the canvas as it was.
void TestDocument::signalsOfEachChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("received");
    QTest::newRow("edit") << "edit" << 1 << 1 << 0;
    QTest::newRow("edit, no change") << "edit same" << 0 << 0 << 0;
    QTest::newRow("receive") << "receive" << 1 << 1 << 1;
    QTest::newRow("receive, no change") << "receive same" << 0 << 0 << 1;
    QTest::newRow("stroke of three draws") << "draws" << 3 << 1 << 0;
    QTest::newRow("stroke drawn on the canvas") << "stroke" << 1 << 1 << 0;
    // Three draws and the paste each show at once, which makes four. The paste closes the step, so
    // the endStep() that follows adds no second one.
    QTest::newRow("draws, then a paste inside the stroke") << "draws and paste" << 4 << 1 << 0;
    // A piece from outside placed over several events: shown as it moves, received when closed.
    QTest::newRow("draws closed as received") << "draws received" << 3 << 1 << 1;
    QTest::newRow("closed as received, no change") << "open received" << 0 << 0 << 1;
    QTest::newRow("closed as received, no step open") << "received" << 0 << 0 << 0;
    QTest::newRow("undo") << "undo" << 1 << 1 << 1;
    // The second undo finds no step, so it adds to received() but not to the other two signals.
    QTest::newRow("undo, nothing left") << "undo twice" << 1 << 1 << 2;
    QTest::newRow("redo") << "redo" << 1 << 1 << 1;
}

void TestDocument::signalsOfEachChange()
{
    QFETCH(QString, change);
    QFETCH(int, changed);
    QFETCH(int, steps);
    QFETCH(int, received);
    Document doc;
    // Also turns (0, 0) red, which is why the "edit same" dot changes nothing. This stroke and the
    // undo for "redo" come before the spies, so their signals are not counted.
    stroke(doc, {0, 0}, {5, 0});   // a step to undo
    if (change == "redo") doc.undo();
    QSignalSpy changedSpy(&doc, &Document::changed);
    QSignalSpy history(&doc, &Document::historyChanged);
    QSignalSpy receivedSpy(&doc, &Document::received);
    // Returns a function that draws one dot. The point is captured by value, so the function stays
    // valid after this call returns.
    const auto dot = [](QPoint at) { return [at](Canvas &c) { c.drawDot(at, kRed); }; };
    // The strings must match the table exactly: a name not listed here falls through to the last
    // branch and is run as a stroke of three draws.
    if (change == "edit") doc.edit(dot({9, 9}));
    else if (change == "edit same") doc.edit(dot({0, 0}));
    else if (change == "receive") doc.receive(dot({9, 9}));
    else if (change == "receive same") doc.receive({});
    else if (change == "stroke") stroke(doc, {0, 9}, {9, 9});
    else if (change == "undo") doc.undo();
    else if (change == "undo twice") doc.undo(), doc.undo();
    else if (change == "redo") doc.redo();
    else if (change == "received") doc.endReceivedStep();
    else if (change == "open received") doc.beginStep(), doc.endReceivedStep();
    else {
        doc.beginStep();
        for (int x = 10; x < 13; ++x) doc.draw(dot({x, 9}));
        // A change made at once while a stroke is open closes the stroke with it, and shows.
        if (change == "draws and paste") doc.edit(dot({20, 20}));
        if (change == "draws received") doc.endReceivedStep();
        else doc.endStep();
        // Checked after the step is closed, so the pasted dot must survive endStep().
        if (change == "draws and paste") QCOMPARE(doc.canvas().rgbAt(20, 20), kRed);
    }
    QCOMPARE(changedSpy.count(), changed);
    QCOMPARE(history.count(), steps);
    QCOMPARE(receivedSpy.count(), received);
}

QTEST_MAIN(TestDocument)
#include "tst_document.moc"
