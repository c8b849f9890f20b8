// SPDX-License-Identifier: MIT
// The drawing tools beyond the first five (freehand, pick, select with its floating piece), the
// filled box, the colour swap and the tool keys, driven with real mouse and key events on a
// headless main window; each change checked as one step of the history.
#include "core/canvas/document.h"
#include "core/imaging/pictureloader.h"
#include "ui/app/mainwindow.h"
#include "ui/common/cues.h"
#include "ui/editor/canvasview.h"
#include "ui/editor/editcommands.h"
#include "ui/editor/palette.h"
#include "ui/editor/tools.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

using namespace kpx;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kLightRed = qRgb(255, 0, 0);    // swatch 5
const QRgb kLightGreen = qRgb(0, 255, 0);  // swatch 9
const QRgb kLightBlue = qRgb(0, 0, 255);   // swatch 13
const QRgb kYellow = qRgb(255, 255, 0);    // swatch 7
const QRgb kForeign = qRgb(10, 20, 30);    // no console colour

using Points = QList<QPoint>;

// A canvas drawn with the canvas's own primitives, to compare the tools' strokes with.
QImage drawn(const std::function<void(Canvas &)> &draw)
{
    Canvas c;
    draw(c);
    return c.copy();
}

// Cells of a picture, (x, y) -> colour, for fixtures that show where pixels went.
using Dots = QList<QPair<QPoint, QRgb>>;

QImage with_dots(const Dots &dots)
{
    return drawn([&](Canvas &c) {
        for (const auto &[at, color] : dots) c.drawDot(at, color);
    });
}

} // namespace

class TestTools : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void toolKeysAndTips_data();
    void toolKeysAndTips();
    void freehandStrokes_data();
    void freehandStrokes();
    void pick_data();
    void pick();
    void swapColors_data();
    void swapColors();
    void filledBox_data();
    void filledBox();
    void marking_data();
    void marking();
    void selectionCommands_data();
    void selectionCommands();
    void movePiece_data();
    void movePiece();
    void pastePiece_data();
    void pastePiece();
    void selectionOutlineIsDrawnInTheView();

private:
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint cell, Qt::KeyboardModifiers keys);
    void press(Qt::MouseButton b, QPoint cell, Qt::KeyboardModifiers keys = {}) { mouse(QEvent::MouseButtonPress, b, b, cell, keys); }
    void moveTo(Qt::MouseButtons held, QPoint cell, Qt::KeyboardModifiers keys = {}) { mouse(QEvent::MouseMove, Qt::NoButton, held, cell, keys); }
    void release(Qt::MouseButton b, QPoint cell, Qt::KeyboardModifiers keys = {}) { mouse(QEvent::MouseButtonRelease, b, {}, cell, keys); }
    // Press at the first cell, moves through the others, release at the last.
    void drag(Qt::MouseButton b, const Points &cells, Qt::KeyboardModifiers keys = {});
    void swatch(int index, Qt::MouseButton b);
    void useTool(const char *word);
    // A key as the user presses it in the main window, once that window is active again (a
    // pasted picture's loading window may have had the focus for a moment).
    void key(int k)
    {
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key(k));
    }
    QImage canvas() const { return m_doc->canvas().image(); }
    const ButtonColors &colors() const { return m_window->findChild<Palette *>()->colors(); }
    // The picture as it stands, set as one step, so that every change after it is undone to it.
    void start(const QImage &picture);

    std::unique_ptr<Document> m_doc;
    Cues m_cues;
    std::unique_ptr<MainWindow> m_window;
};

void TestTools::init()
{
    set_picture_reader(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-read"));
    m_cues.setDirectory(QStringLiteral("/nonexistent-kpx-folder/"));
    m_cues.setAlert([] {});
    m_doc = std::make_unique<Document>();
    m_window = std::make_unique<MainWindow>(*m_doc, m_cues);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    swatch(5, Qt::LeftButton);    // light red
    swatch(13, Qt::RightButton);  // light blue
}

void TestTools::cleanup()
{
    m_window.reset();
    m_doc.reset();
}

void TestTools::mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint cell,
                      Qt::KeyboardModifiers keys)
{
    QWidget *v = &m_window->view();
    const QPointF local = m_window->view().viewRect(QRect(cell, QSize(1, 1))).center();
    QMouseEvent e(type, local, v->mapToGlobal(local), button, held, keys);
    QApplication::sendEvent(v, &e);
}

void TestTools::drag(Qt::MouseButton b, const Points &cells, Qt::KeyboardModifiers keys)
{
    press(b, cells.first(), keys);
    for (const QPoint &c : cells.mid(1)) moveTo(b, c, keys);
    release(b, cells.last(), keys);
}

void TestTools::swatch(int index, Qt::MouseButton b)
{
    QTest::mousePress(m_window->findChild<QWidget *>(QStringLiteral("lblColorSample_%1").arg(index)), b);
}

void TestTools::useTool(const char *word)
{
    const int index = tool_index(word);
    QVERIFY(index >= 0);
    QTest::mousePress(m_window->findChild<QWidget *>(QStringLiteral("picToolSwitch_%1").arg(index)), Qt::LeftButton);
    QCOMPARE(m_window->tools().tool(), index);
}

void TestTools::start(const QImage &picture)
{
    m_doc->edit([&](Canvas &c) { c.setBasePicture(picture); });
}

// Each tool has its key, and its button's tooltip names it; the keys are distinct.
void TestTools::toolKeysAndTips_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("key");
    QTest::newRow("draw") << "draw" << int(Qt::Key_D);
    QTest::newRow("pixel") << "pixel" << int(Qt::Key_P);
    QTest::newRow("line") << "line" << int(Qt::Key_L);
    QTest::newRow("box") << "box" << int(Qt::Key_B);
    QTest::newRow("fill") << "fill" << int(Qt::Key_F);
    QTest::newRow("text") << "text" << int(Qt::Key_T);
    QTest::newRow("select") << "select" << int(Qt::Key_S);
    QTest::newRow("pick") << "pick" << int(Qt::Key_I);
}

void TestTools::toolKeysAndTips()
{
    QFETCH(QString, word);
    QFETCH(int, key);
    const int index = tool_index(word.toLatin1().constData());
    QVERIFY(index >= 0);
    useTool(index == 0 ? "line" : "pixel");   // start from another tool
    this->key(key);
    QCOMPARE(m_window->tools().tool(), index);
    const QString letter = QKeySequence(key).toString();
    auto *button = m_window->findChild<QLabel *>(QStringLiteral("picToolSwitch_%1").arg(index));
    QVERIFY2(button->toolTip().endsWith(" (" + letter + ")"), qPrintable(button->toolTip()));
    QVERIFY(!button->pixmap().isNull());
    QSet<char> keys;
    for (const ToolSpec &t : tool_table()) keys.insert(t.key);
    QCOMPARE(keys.size(), int(tool_table().size()));
}

// DRAW paints while the button is held, joining each position to the next with a line of the
// brush size; the whole stroke is one step.
void TestTools::freehandStrokes_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("brush");
    QTest::addColumn<Points>("cells");
    QTest::addColumn<QImage>("expected");
    QTest::newRow("a click is a dot") << int(Qt::LeftButton) << 1 << Points{{5, 5}}
                                      << drawn([](Canvas &c) { c.drawDot({5, 5}, kLightRed); });
    QTest::newRow("left drag joins the positions")
        << int(Qt::LeftButton) << 1 << Points{{2, 2}, {12, 2}, {12, 20}, {30, 25}} << drawn([](Canvas &c) {
               c.drawLine({2, 2}, {12, 2}, kLightRed);
               c.drawLine({12, 2}, {12, 20}, kLightRed);
               c.drawLine({12, 20}, {30, 25}, kLightRed);
           });
    QTest::newRow("right drag in the right colour")
        << int(Qt::RightButton) << 1 << Points{{40, 10}, {50, 30}} << drawn([](Canvas &c) { c.drawLine({40, 10}, {50, 30}, kLightBlue); });
    QTest::newRow("brush size 3") << int(Qt::LeftButton) << 3 << Points{{10, 10}, {20, 14}} << drawn([](Canvas &c) {
        c.setPenWidth(3);
        c.drawLine({10, 10}, {20, 14}, kLightRed);
    });
    QTest::newRow("out of the canvas and back")
        << int(Qt::LeftButton) << 1 << Points{{75, 40}, {90, 40}, {75, 46}} << drawn([](Canvas &c) {
               c.drawLine({75, 40}, {90, 40}, kLightRed);
               c.drawLine({90, 40}, {75, 46}, kLightRed);
           });
    QTest::newRow("middle button paints nothing") << int(Qt::MiddleButton) << 1 << Points{{5, 5}, {20, 20}} << Canvas().copy();
}

void TestTools::freehandStrokes()
{
    QFETCH(int, button);
    QFETCH(int, brush);
    QFETCH(Points, cells);
    QFETCH(QImage, expected);
    useTool("draw");
    m_window->findChild<QScrollBar *>("PIXELsize")->setValue(brush);
    const QImage before = canvas();
    drag(Qt::MouseButton(button), cells);
    QCOMPARE(canvas(), expected);
    QCOMPARE(m_window->view().picture(), canvas());
    const bool painted = expected != before;
    QCOMPARE(m_doc->undoCount(), painted ? 1 : 0);
    if (!painted) return;
    QVERIFY(m_doc->undo());
    QCOMPARE(canvas(), before);
    QVERIFY(m_doc->redo());
    QCOMPARE(canvas(), expected);
}

// The PICK tool and Alt with any tool take the colour under the pointer into the colour of the
// button pressed; a colour no console has is taken as it is. The picture does not change.
void TestTools::pick_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QRgb>("left");
    QTest::addColumn<QRgb>("right");
    QTest::newRow("pick tool, left") << "pick" << false << int(Qt::LeftButton) << QPoint(3, 4) << kYellow << kLightBlue;
    QTest::newRow("pick tool, right") << "pick" << false << int(Qt::RightButton) << QPoint(3, 4) << kLightRed << kYellow;
    QTest::newRow("pick tool, foreign colour") << "pick" << false << int(Qt::LeftButton) << QPoint(60, 30) << kForeign << kLightBlue;
    QTest::newRow("pick tool, middle button") << "pick" << false << int(Qt::MiddleButton) << QPoint(3, 4) << kLightRed << kLightBlue;
    QTest::newRow("pick tool, outside the canvas") << "pick" << false << int(Qt::LeftButton) << QPoint(-2, 4) << kLightRed << kLightBlue;
    QTest::newRow("Alt+click with pixel") << "pixel" << true << int(Qt::LeftButton) << QPoint(3, 4) << kYellow << kLightBlue;
    QTest::newRow("Alt+right click with fill") << "fill" << true << int(Qt::RightButton) << QPoint(60, 30) << kLightRed << kForeign;
    QTest::newRow("Alt+click with draw") << "draw" << true << int(Qt::LeftButton) << QPoint(60, 30) << kForeign << kLightBlue;
    QTest::newRow("Alt+click with box") << "box" << true << int(Qt::LeftButton) << QPoint(3, 4) << kYellow << kLightBlue;
    QTest::newRow("Alt+click with select") << "select" << true << int(Qt::RightButton) << QPoint(3, 4) << kLightRed << kYellow;
}

void TestTools::pick()
{
    QFETCH(QString, tool);
    QFETCH(bool, alt);
    QFETCH(int, button);
    QFETCH(QPoint, cell);
    QFETCH(QRgb, left);
    QFETCH(QRgb, right);
    QImage picture(80, 48, QImage::Format_RGB32);
    picture.fill(kForeign);
    QPainter(&picture).fillRect(0, 0, 10, 10, QColor(kYellow));
    start(picture);
    useTool(tool.toLatin1().constData());
    const QImage before = canvas();
    // A drag with Alt held picks at the press and paints nothing on the way or at the release.
    drag(Qt::MouseButton(button), {cell, cell + QPoint(5, 3)}, alt ? Qt::AltModifier : Qt::NoModifier);
    QCOMPARE(colors().left, left);
    QCOMPARE(colors().right, right);
    QCOMPARE(canvas(), before);
    QCOMPARE(m_doc->undoCount(), 1);
    for (const auto &[patch, color] : {std::pair{"lblButtonLeft", left}, std::pair{"lblButtonRight", right}})
        QVERIFY(m_window->findChild<QLabel *>(patch)->styleSheet().contains(QColor(color).name()));
    // The picked colour paints as any other.
    if (tool == "pick" || tool == "select") useTool("pixel");
    press(Qt::LeftButton, {70, 45});
    release(Qt::LeftButton, {70, 45});
    QCOMPARE(canvas().pixel(70, 45), left);
}

// X and Edit > Swap Colors exchange the two colours; twice gives them back.
void TestTools::swapColors_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("X") << true;
    QTest::newRow("Edit > Swap Colors") << false;
}

void TestTools::swapColors()
{
    QFETCH(bool, byKey);
    auto swap = [&] {
        if (byKey) key(Qt::Key_X);
        else m_window->action("mnuSwapColors")->trigger();
    };
    swap();
    QCOMPARE(colors().left, kLightBlue);
    QCOMPARE(colors().right, kLightRed);
    QVERIFY(m_window->findChild<QLabel *>("lblButtonLeft")->styleSheet().contains("#0000ff"));
    QVERIFY(m_window->findChild<QLabel *>("lblButtonRight")->styleSheet().contains("#ff0000"));
    press(Qt::LeftButton, {1, 1});
    release(Qt::LeftButton, {1, 1});
    QCOMPARE(canvas().pixel(1, 1), kLightBlue);
    swap();
    QCOMPARE(colors().left, kLightRed);
    QCOMPARE(colors().right, kLightBlue);
}

// BOX with Shift held draws a filled box; Shift counts as it is while dragging.
void TestTools::filledBox_data()
{
    QTest::addColumn<bool>("shiftWhileDragging");
    QTest::addColumn<bool>("shiftAtRelease");
    QTest::addColumn<bool>("filled");
    QTest::newRow("Shift all the way") << true << true << true;
    QTest::newRow("Shift pressed on the way") << false << true << true;
    QTest::newRow("Shift let go before the release") << true << false << false;
    QTest::newRow("no Shift") << false << false << false;
}

void TestTools::filledBox()
{
    QFETCH(bool, shiftWhileDragging);
    QFETCH(bool, shiftAtRelease);
    QFETCH(bool, filled);
    useTool("box");
    m_window->findChild<QScrollBar *>("PIXELsize")->setValue(2);
    press(Qt::LeftButton, {20, 30}, shiftWhileDragging ? Qt::ShiftModifier : Qt::NoModifier);
    moveTo(Qt::LeftButton, {4, 8}, shiftWhileDragging ? Qt::ShiftModifier : Qt::NoModifier);
    moveTo(Qt::LeftButton, {5, 10}, shiftWhileDragging ? Qt::ShiftModifier : Qt::NoModifier);
    release(Qt::LeftButton, {5, 10}, shiftAtRelease ? Qt::ShiftModifier : Qt::NoModifier);
    const QImage expected = drawn([&](Canvas &c) {
        c.setPenWidth(2);
        if (filled) c.drawFilledBox({20, 30}, {5, 10}, kLightRed);
        else c.drawBox({20, 30}, {5, 10}, kLightRed);
    });
    QCOMPARE(canvas(), expected);
    QCOMPARE(canvas().pixel(12, 20), filled ? kLightRed : kBlack);   // the inside
    QCOMPARE(canvas().pixel(4, 8), kBlack);                          // the first move's corner is gone
    QCOMPARE(m_doc->undoCount(), 1);
    QVERIFY(m_doc->undo());
    QCOMPARE(canvas(), Canvas().copy());
}

// A SELECT drag marks the rectangle between the cells (cut at the canvas); a click lets it go.
// The selection commands are on only while cells are selected.
void TestTools::marking_data()
{
    QTest::addColumn<Points>("cells");
    QTest::addColumn<QRect>("area");
    QTest::newRow("down and right") << Points{{10, 5}, {15, 9}, {20, 12}} << QRect(QPoint(10, 5), QPoint(20, 12));
    QTest::newRow("up and left") << Points{{20, 12}, {10, 5}} << QRect(QPoint(10, 5), QPoint(20, 12));
    QTest::newRow("past the canvas") << Points{{70, 40}, {95, 60}} << QRect(QPoint(70, 40), QPoint(79, 47));
    QTest::newRow("from outside") << Points{{-5, -5}, {3, 2}} << QRect(QPoint(0, 0), QPoint(3, 2));
    QTest::newRow("a click") << Points{{10, 5}} << QRect();
    QTest::newRow("back to the start") << Points{{10, 5}, {20, 12}, {10, 5}} << QRect();
}

void TestTools::marking()
{
    QFETCH(Points, cells);
    QFETCH(QRect, area);
    useTool("select");
    const char *commands[] = {"mnuCut", "mnuDelete", "mnuFlipHorizontal", "mnuFlipVertical"};
    for (const char *name : commands) QVERIFY(!m_window->action(name)->isEnabled());
    drag(Qt::LeftButton, {{30, 30}, {35, 35}});   // an earlier selection
    drag(Qt::LeftButton, cells);
    QCOMPARE(m_window->tools().selection().area, area);
    QCOMPARE(m_window->view().selection(), area);
    for (const char *name : commands) QCOMPARE(m_window->action(name)->isEnabled(), !area.isEmpty());
    QCOMPARE(canvas(), Canvas().copy());
    QCOMPARE(m_doc->undoCount(), 0);
    // Another tool lets the selection go.
    key(Qt::Key_P);
    QVERIFY(m_window->view().selection().isEmpty());
    QVERIFY(!m_window->action("mnuFlipVertical")->isEnabled());
}

// Copy, Cut, Delete and the flips on the selected cells (10, 5)-(20, 12): red marks its top-left
// corner, green its bottom-right, yellow a cell beside it that nothing may touch. Each change is
// one step; Undo brings the picture back, Redo the change.
void TestTools::selectionCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<QImage>("clipboard");   // null: the clipboard is left alone
    const Dots marks = {{{10, 5}, kLightRed}, {{20, 12}, kLightGreen}, {{21, 12}, kYellow}};
    const QRect area(QPoint(10, 5), QPoint(20, 12));
    QImage piece(area.size(), QImage::Format_RGB32);
    piece.fill(kBlack);
    piece.setPixel(0, 0, kLightRed);
    piece.setPixel(10, 7, kLightGreen);
    const QImage cleared = drawn([&](Canvas &c) {
        c.fillRect(area, kLightBlue);
        c.drawDot({21, 12}, kYellow);
    });
    QTest::newRow("Flip Horizontal") << "mnuFlipHorizontal" << with_dots({{{20, 5}, kLightRed}, {{10, 12}, kLightGreen}, {{21, 12}, kYellow}}) << QImage();
    QTest::newRow("Flip Vertical") << "mnuFlipVertical" << with_dots({{{10, 12}, kLightRed}, {{20, 5}, kLightGreen}, {{21, 12}, kYellow}}) << QImage();
    QTest::newRow("Delete") << "mnuDelete" << cleared << QImage();
    QTest::newRow("Cut") << "mnuCut" << cleared << piece;
    QTest::newRow("Copy") << "mnuCopy" << with_dots(marks) << piece;
    QTest::newRow("Delete key") << "Del" << cleared << QImage();
    QTest::newRow("Ctrl+X") << "Ctrl+X" << cleared << piece;
}

void TestTools::selectionCommands()
{
    QFETCH(QString, command);
    QFETCH(QImage, expected);
    QFETCH(QImage, clipboard);
    const QImage original = with_dots({{{10, 5}, kLightRed}, {{20, 12}, kLightGreen}, {{21, 12}, kYellow}});
    start(original);
    useTool("select");
    drag(Qt::LeftButton, {{10, 5}, {20, 12}});
    QGuiApplication::clipboard()->setText("before");
    if (command.startsWith("mnu")) m_window->action(command)->trigger();
    else QTest::keySequence(m_window.get(), QKeySequence(command));
    QCOMPARE(canvas(), expected);
    QCOMPARE(m_window->view().picture(), canvas());
    if (clipboard.isNull()) QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
    else QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), clipboard);
    const bool changed = expected != original;
    QCOMPARE(m_doc->undoCount(), changed ? 2 : 1);
    QCOMPARE(m_window->tools().selection().area, QRect(QPoint(10, 5), QPoint(20, 12)));   // still selected
    if (!changed) return;
    QVERIFY(m_doc->undo());
    QCOMPARE(canvas(), original);
    QVERIFY(m_doc->redo());
    QCOMPARE(canvas(), expected);
}

// A drag inside the selection lifts the piece and moves it; its place takes the right colour.
// It floats until a click outside it, Enter or another tool drops it (one step for the whole
// move) or Escape puts it back (no step). An undo while it floats takes the move back.
void TestTools::movePiece_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("placed");
    QTest::newRow("click outside") << "click" << true;
    QTest::newRow("Enter") << "Enter" << true;
    QTest::newRow("Return") << "Return" << true;
    QTest::newRow("another tool") << "tool" << true;
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("Undo while floating") << "Undo" << false;
}

void TestTools::movePiece()
{
    QFETCH(QString, end);
    QFETCH(bool, placed);
    const QImage original = with_dots({{{10, 5}, kLightRed}, {{20, 12}, kLightGreen}, {{21, 12}, kYellow}});
    start(original);
    useTool("select");
    drag(Qt::LeftButton, {{10, 5}, {20, 12}});
    // Two drags inside: 30 cells right and 25 down in all, flipped on the way.
    drag(Qt::LeftButton, {{12, 6}, {20, 10}, {32, 16}});
    m_window->action("mnuFlipHorizontal")->trigger();
    drag(Qt::LeftButton, {{35, 18}, {50, 35}, {45, 33}});
    const QRect moved(QPoint(40, 30), QPoint(50, 37));
    QCOMPARE(m_window->tools().selection().area, moved);
    QCOMPARE(m_window->view().selection(), moved);
    QVERIFY(m_window->tools().selection().floating());
    const QImage after = drawn([](Canvas &c) {
        c.fillRect(QRect(QPoint(10, 5), QPoint(20, 12)), kLightBlue);   // the place left
        c.drawDot({21, 12}, kYellow);
        c.fillRect(QRect(QPoint(40, 30), QPoint(50, 37)), kBlack);
        c.drawDot({50, 30}, kLightRed);                                 // flipped left to right
        c.drawDot({40, 37}, kLightGreen);
    });
    QCOMPARE(canvas(), after);   // shown on the canvas while it floats
    QCOMPARE(m_window->view().picture(), canvas());
    QCOMPARE(m_doc->undoCount(), 1);

    if (end == "click") drag(Qt::LeftButton, {{5, 40}});
    else if (end == "Enter") key(Qt::Key_Enter);
    else if (end == "Return") key(Qt::Key_Return);
    else if (end == "tool") key(Qt::Key_D);
    else if (end == "Escape") key(Qt::Key_Escape);
    else m_window->action("mnuUndo")->trigger();
    QVERIFY(!m_window->tools().selection().floating());
    QCOMPARE(canvas(), placed ? after : original);
    QCOMPARE(m_window->view().picture(), canvas());
    if (end == "Escape") QCOMPARE(m_window->tools().selection().area, QRect(QPoint(10, 5), QPoint(20, 12)));
    if (end == "Enter" || end == "Return") QCOMPARE(m_window->tools().selection().area, moved);
    if (end == "Undo") {
        QVERIFY(m_window->tools().selection().area.isEmpty());
        QVERIFY(m_doc->redo());   // the move again, as it was shown
        QCOMPARE(canvas(), after);
        return;
    }
    QCOMPARE(m_doc->undoCount(), placed ? 2 : 1);
    if (!placed) return;
    QVERIFY(m_doc->undo());
    QCOMPARE(canvas(), original);
    // A piece dropped partly off the canvas keeps what lies on it.
    key(Qt::Key_S);
    drag(Qt::LeftButton, {{10, 5}, {20, 12}});
    drag(Qt::LeftButton, {{10, 5}, {75, 45}});
    key(Qt::Key_Return);
    QCOMPARE(m_window->tools().selection().area, QRect(QPoint(75, 45), QPoint(79, 47)));
    QCOMPARE(canvas().pixel(75, 45), kLightRed);
}

// Paste and dropped picture data make a floating piece at the top-left of the view, with the
// SELECT tool chosen; it can be moved before it is placed. Placed, it is one step and its
// colours are checked; Escape takes it away again.
void TestTools::pastePiece_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("foreign");
    QTest::newRow("placed with Enter") << "Enter" << false;
    QTest::newRow("foreign colours, placed") << "Enter" << true;
    QTest::newRow("placed by a click outside") << "click" << false;
    QTest::newRow("Escape") << "Escape" << true;
    QTest::newRow("Delete") << "Delete" << false;
}

void TestTools::pastePiece()
{
    QFETCH(QString, end);
    QFETCH(bool, foreign);
    const QImage original = with_dots({{{31, 20}, kYellow}});
    start(original);
    QImage piece(4, 3, QImage::Format_ARGB32);
    piece.fill(foreign ? kForeign : kLightGreen);
    piece.setPixel(3, 2, qRgba(0, 0, 0, 0));   // transparent: the canvas shows through
    QGuiApplication::clipboard()->setImage(piece);
    key(Qt::Key_L);
    m_window->action("mnuPaste")->trigger();
    QCOMPARE(m_window->tools().tool(), tool_index("select"));
    QCOMPARE(m_window->tools().selection().area, QRect(0, 0, 4, 3));
    QVERIFY(m_window->tools().selection().floating());
    QCOMPARE(canvas().pixel(0, 0), foreign ? kForeign : kLightGreen);
    QCOMPARE(m_doc->undoCount(), 1);
    drag(Qt::LeftButton, {{1, 1}, {29, 19}});   // its transparent corner over the yellow dot
    QCOMPARE(canvas().pixel(0, 0), kBlack);
    QCOMPARE(canvas().pixel(28, 18), foreign ? kForeign : kLightGreen);
    QCOMPARE(canvas().pixel(31, 20), kYellow);
    QVERIFY(!m_window->noticeVisible());

    if (end == "Enter") key(Qt::Key_Enter);
    else if (end == "click") drag(Qt::LeftButton, {{60, 40}});
    else if (end == "Escape") key(Qt::Key_Escape);
    else m_window->action("mnuDelete")->trigger();
    QVERIFY(!m_window->tools().selection().floating());
    const bool placed = end == "Enter" || end == "click";
    QCOMPARE(m_doc->undoCount(), placed ? 2 : 1);
    QCOMPARE(canvas().pixel(28, 18), placed ? (foreign ? kForeign : kLightGreen) : kBlack);
    QCOMPARE(canvas().pixel(31, 20), kYellow);
    QCOMPARE(m_window->noticeVisible(), placed && foreign);
    if (!placed) {
        QCOMPARE(canvas(), original);
        QVERIFY(m_window->tools().selection().area.isEmpty());
        return;
    }
    QVERIFY(m_doc->undo());
    QCOMPARE(canvas(), original);
}

// The outline is drawn over the zoomed view along the selected cells' outer edges, and it moves.
void TestTools::selectionOutlineIsDrawnInTheView()
{
    useTool("select");
    drag(Qt::LeftButton, {{10, 5}, {20, 12}});
    CanvasView &v = m_window->view();
    const QImage shown = v.grab().toImage();
    // The outline in the grab's device pixels.
    const QRectF place = v.viewRect(QRect(QPoint(10, 5), QPoint(20, 12)));
    const qreal r = shown.devicePixelRatio();
    const QRect frame = QRectF(place.topLeft() * r, place.size() * r).toRect();
    auto onFrame = [&](const QImage &img) {
        int light = 0, dark = 0;
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const QRgb c = img.pixel(x, frame.top());
            light += c == qRgb(255, 255, 255);
            dark += c == kBlack;
        }
        return std::pair{light, dark};
    };
    const auto [light, dark] = onFrame(shown);
    QVERIFY2(light > 10 && dark > 10, qPrintable(QString("%1 light, %2 dark").arg(light).arg(dark)));
    QCOMPARE(shown.pixel(frame.center()), kBlack);   // the inside is the picture
    QCOMPARE(shown.pixel(frame.left() - 1, frame.top()), kBlack);
    QTRY_VERIFY(v.grab().toImage() != shown);   // the dashes move
    key(Qt::Key_P);
    QCOMPARE(onFrame(v.grab().toImage()).first, 0);
}

QTEST_MAIN(TestTools)
#include "tst_tools.moc"
