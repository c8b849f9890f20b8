// SPDX-License-Identifier: MIT
// The main window's editor driven with real mouse events, headless.
#include "core/canvas/document.h"
#include "core/imaging/pictureloader.h"
#include "ui/common/cues.h"
#include "ui/common/settings.h"
#include "ui/common/look.h"
#include "tests/fixtures/dialogdriver.h"
#include "core/export/writers.h"
#include "ui/app/commands.h"
#include "ui/app/mainwindow.h"
#include "ui/app/menutable.h"
#include "ui/app/splash.h"
#include "ui/editor/canvasview.h"
#include "ui/editor/editcommands.h"
#include "ui/editor/palette.h"
#include "ui/editor/surfacewidget.h"
#include "ui/editor/tools.h"
#include "ui/export/colorchecks.h"

#include <QAction>
#include <QBackingStore>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <QtTest>

using namespace kpx;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);

int countColor(const QImage &image, QRgb color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == (color | 0xFF000000u);
    return n;
}

} // namespace

class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsUntitledAndBlack();
    void menuTable();
    void everyEntryRunsOnAWindowAlone();
    void cellMappingAndReadout_data();
    void cellMappingAndReadout();
    void readoutChangesOnlyBetweenCells();
    void viewMapping_data();
    void viewMapping();
    void pointerOnEveryDevicePixel_data();
    void pointerOnEveryDevicePixel();
    void zoomCommandsAndWheel();
    void toolsAtThreeZooms();
    void grid_data();
    void grid();
    void windowSettingsKept();
    void pixelTool();
    void lineRubberBand();
    void lineIgnoresMiddleButton();
    void boxWithBothButtons();
    void fill();
    void palette();
    void undoSequences();
    void threeStrokesUndoneAndRedone();
    void thumbnailShowsWhereUndoGoes();
    void unsavedChangesAskFirst_data();
    void unsavedChangesAskFirst();
    void copyAndPaste();
    void pasteWithoutPicture();
    void newImage();
    void closingQuitsOnce();
    void downgradeMarksFollowDrawing();
    void eachChangeIsShownAndCheckedOnce_data();
    void eachChangeIsShownAndCheckedOnce();
    void splash();

private:
    // Mouse events as the view sees them; `held` is the set of buttons down during the event.
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint cell);
    void press(Qt::MouseButton b, QPoint cell, Qt::MouseButtons held = {}) { mouse(QEvent::MouseButtonPress, b, held ? held : Qt::MouseButtons(b), cell); }
    void moveTo(Qt::MouseButtons held, QPoint cell) { mouse(QEvent::MouseMove, Qt::NoButton, held, cell); }
    void release(Qt::MouseButton b, QPoint cell, Qt::MouseButtons held = {}) { mouse(QEvent::MouseButtonRelease, b, held, cell); }
    void pickColor(int swatch, Qt::MouseButton b);
    void selectTool(int index);
    QImage canvas() const { return m_doc->canvas().image(); }
    QImage view() const { return m_window->view().picture(); }
    // What the window shows on the screen at the thumbnail's place (not a fresh rendering).
    QImage thumbnailOnScreen();
    void stroke(QPoint from, QPoint to)
    {
        press(Qt::LeftButton, from);
        moveTo(Qt::LeftButton, to);
        release(Qt::LeftButton, to);
    }

    std::unique_ptr<Document> m_doc;
    Cues m_cues;
    std::unique_ptr<MainWindow> m_window;
    int m_quits = 0;
};

void TestEditor::init()
{
    set_picture_reader(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-read"));   // the program's folder
    m_cues.setDirectory(QStringLiteral("/nonexistent-kpx-folder/"));
    m_cues.setAlert([] {});
    m_doc = std::make_unique<Document>();
    m_window = std::make_unique<MainWindow>(*m_doc, m_cues);
    m_quits = 0;
    m_window->quitProgram = [this] { ++m_quits; };
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestEditor::cleanup()
{
    m_window.reset();
    m_doc.reset();
}

void TestEditor::mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint cell)
{
    QWidget *v = m_window->findChild<QWidget *>("picEdit");
    const QPointF local = m_window->view().viewRect(QRect(cell, QSize(1, 1))).center();
    QMouseEvent e(type, local, v->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
}

void TestEditor::pickColor(int swatch, Qt::MouseButton b)
{
    QWidget *w = m_window->findChild<QWidget *>(QStringLiteral("lblColorSample_%1").arg(swatch));
    QVERIFY(w);
    QTest::mousePress(w, b);
}

void TestEditor::selectTool(int index)
{
    QTest::mousePress(m_window->findChild<QWidget *>(QStringLiteral("picToolSwitch_%1").arg(index)), Qt::LeftButton);
    QCOMPARE(m_window->tools().tool(), index);
}

void TestEditor::startsUntitledAndBlack()
{
    QCOMPARE(m_window->windowTitle(), QString("KPX [Untitled]"));
    QCOMPARE(m_window->objectName(), QString("frmMain"));
    QCOMPARE(m_window->centralWidget()->size(), QSize(588, 328));
    QCOMPARE(countColor(canvas(), kBlack), 80 * 48);
    QCOMPARE(countColor(view(), kBlack), 80 * 48);
    QVERIFY(!m_window->noticeVisible());
    QCOMPARE(m_window->findChild<QLabel *>("lblCoordinates")->text(), QString("0,0"));
    QCOMPARE(m_window->findChild<QLabel *>("lblPIXELSize")->text(), QString("1"));
    QCOMPARE(m_window->tools().tool(), 0);
    QCOMPARE(m_window->findChild<QWidget *>("picEdit")->geometry(), QRect(114, 4, 468, 276));
    QCOMPARE(m_window->findChild<QWidget *>("picSample")->geometry(), QRect(15, 8, 80, 48));
    QCOMPARE(m_window->findChild<QWidget *>("picUndo")->geometry(), QRect(16, 263, 80, 48));
    QCOMPARE(m_window->findChild<QWidget *>("lblColorSample_9")->geometry(), QRect(363, 292, 50, 12));
    QCOMPARE(m_window->findChild<QWidget *>("lblColorSample_14")->geometry(), QRect(525, 305, 50, 12));
    QCOMPARE(m_window->property("helpContextId").toInt(), 1000);
    QVERIFY(m_window->findChild<QWidget *>("cmdDither")->isHidden());
}

void TestEditor::menuTable()
{
    for (const MenuEntry &e : kMenu) {
        QAction *a = m_window->action(e.name);
        QVERIFY2(a, e.name);
        if (QByteArray(e.caption) != "-") QCOMPARE(a->text(), QString(e.caption));
        QCOMPARE(a->shortcut(), QKeySequence(e.shortcut ? e.shortcut : ""));
        QCOMPARE(a->isVisible(), e.visible);
    }
    QVERIFY(!m_window->action("mnuSave")->isEnabled());
    QVERIFY(!m_window->action("mnuBackground")->isVisible());
    QCOMPARE(m_window->action("mnuPCB46")->text(), QString("P&CBoard @X Codes... [46 line no loss]"));
    QCOMPARE(m_window->action("mnuDither")->text(), QString("&Resample (dither, brightness, && contrast)"));
}

// Every entry of the menu bar reaches a row of the command table with a handler (only the
// never-shown Save has none). A window without the application runs the editor's commands
// and leaves the application's alone: no dialog, no crash.
void TestEditor::everyEntryRunsOnAWindowAlone()
{
    QList<QAction *> entries;
    for (const MenuEntry &e : kMenu) {
        if (e.command == Command::None) continue;
        const CommandRow &row = command_row(e.command);
        QCOMPARE(row.command, e.command);
        QVERIFY2(row.run || e.command == Command::Save, e.name);
        entries << m_window->action(e.name);
    }
    for (const ExportFormatInfo &info : export_formats()) entries << m_window->action(info.menuName);
    QVERIFY(command_row(Command::Export).run && command_row(Command::OpenRecent).run);
    ModalDriver quiet;
    quiet.run({});
    for (QAction *a : entries) {
        QVERIFY(a);
        a->trigger();
        QVERIFY2(quiet.unexpected.isEmpty(), qPrintable(a->objectName() + ": " + quiet.unexpected.join('|')));
    }
    QCOMPARE(m_quits, 1);   // File > Exit
}

void TestEditor::cellMappingAndReadout_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QString>("readout");
    QTest::newRow("top-left pixel") << QPoint(0, 0) << QPoint(0, 0) << " 0, 0";
    QTest::newRow("bottom-right pixel") << QPoint(467, 275) << QPoint(77, 45) << " 77, 45";
    QTest::newRow("cell edge") << QPoint(6, 11) << QPoint(1, 1) << " 1, 1";
    QTest::newRow("left of the view") << QPoint(-1, 30) << QPoint(-1, 5) << "-1, 5";
    QTest::newRow("far above") << QPoint(10, -13) << QPoint(1, -3) << " 1,-3";
}

void TestEditor::cellMappingAndReadout()
{
    QFETCH(QPoint, pixel);
    QFETCH(QPoint, cell);
    QFETCH(QString, readout);
    QCOMPARE(m_window->view().cellAt(pixel), cell);
    QWidget *v = m_window->findChild<QWidget *>("picEdit");
    QMouseEvent e(QEvent::MouseMove, pixel, v->mapToGlobal(QPointF(pixel)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
    QCOMPARE(m_window->findChild<QLabel *>("lblCoordinates")->text(), readout);
}

void TestEditor::readoutChangesOnlyBetweenCells()
{
    auto *label = m_window->findChild<QLabel *>("lblCoordinates");
    moveTo({}, {12, 3});
    QCOMPARE(label->text(), QString(" 12, 3"));
    label->setText("marker");
    mouse(QEvent::MouseMove, Qt::NoButton, {}, {12, 3});   // same cell: label left alone
    QCOMPARE(label->text(), QString("marker"));
    moveTo({}, {13, 3});
    QCOMPARE(label->text(), QString(" 13, 3"));
}

// The view follows the window's size and the zoom; every mouse position maps to the canvas
// pixel drawn under it, with the canvas centred in a larger view and scrolled in a smaller one.
void TestEditor::viewMapping_data()
{
    QTest::addColumn<QSize>("client");   // the client area's size
    QTest::addColumn<int>("zoom");       // 0: fit
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<int>("shownZoom");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QPoint>("cell");
    const QSize classic(588, 328), large(1000, 700);
    QTest::newRow("classic, first pixel") << classic << 0 << false << QPoint() << QSize(468, 276) << 6 << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("classic, last pixel") << classic << 0 << false << QPoint() << QSize(468, 276) << 6 << QPoint(467, 275) << QPoint(77, 45);
    // 880 x 648: 11 pixels each, the 858 x 506 canvas centred at (11, 71).
    QTest::newRow("large, first pixel") << large << 0 << false << QPoint() << QSize(880, 648) << 11 << QPoint(11, 71) << QPoint(0, 0);
    QTest::newRow("large, left of it") << large << 0 << false << QPoint() << QSize(880, 648) << 11 << QPoint(10, 71) << QPoint(-1, 0);
    QTest::newRow("large, inside") << large << 0 << false << QPoint() << QSize(880, 648) << 11 << QPoint(131, 104) << QPoint(10, 3);
    QTest::newRow("large, last pixel") << large << 0 << false << QPoint() << QSize(880, 648) << 11 << QPoint(868, 576) << QPoint(77, 45);
    // 20 pixels each, scrolled 100 right and 50 down.
    QTest::newRow("zoomed, scrolled") << classic << 20 << false << QPoint(100, 50) << QSize(468, 276) << 20 << QPoint(0, 0) << QPoint(5, 2);
    QTest::newRow("zoomed, scrolled, edge") << classic << 20 << false << QPoint(100, 50) << QSize(468, 276) << 20 << QPoint(20, 10) << QPoint(6, 3);
    QTest::newRow("zoomed out") << large << 2 << false << QPoint() << QSize(880, 648) << 2 << QPoint(362 + 21, 278 + 9) << QPoint(10, 4);
    // With the grid the whole 80 x 48 canvas is shown: 5 pixels each, centred at (34, 18).
    QTest::newRow("grid, first pixel") << classic << 0 << true << QPoint() << QSize(468, 276) << 5 << QPoint(34, 18) << QPoint(0, 0);
    QTest::newRow("grid, margin") << classic << 0 << true << QPoint() << QSize(468, 276) << 5 << QPoint(429, 253) << QPoint(79, 47);
}

void TestEditor::viewMapping()
{
    QFETCH(QSize, client);
    QFETCH(int, zoom);
    QFETCH(bool, grid);
    QFETCH(QPoint, scroll);
    QFETCH(QSize, viewSize);
    QFETCH(int, shownZoom);
    QFETCH(QPoint, position);
    QFETCH(QPoint, cell);
    if (!qFuzzyCompare(m_window->devicePixelRatioF(), 1.0)) QSKIP("the table is in pixels at a scale factor of 1");
    CanvasView &v = m_window->view();
    m_window->restoreClientSize(client);
    QTRY_COMPARE(v.size(), viewSize);
    QCOMPARE(m_window->centralWidget()->size(), client);
    if (grid) m_window->action("mnuGrid")->trigger();
    QCOMPARE(v.grid(), grid);
    if (zoom) v.setZoom(zoom);
    QCOMPARE(v.zoom(), shownZoom);
    QCOMPARE(v.fitting(), zoom == 0);
    QCOMPARE(v.horizontalBar()->isVisible(), !scroll.isNull());
    v.horizontalBar()->setValue(scroll.x());
    v.verticalBar()->setValue(scroll.y());
    QCOMPARE(v.cellAt(position), cell);
    // Back again: the cell's place holds the position.
    QVERIFY(v.viewRect(QRect(cell, QSize(1, 1))).contains(position));
    // The readout shows the same cell.
    QMouseEvent e(QEvent::MouseMove, position, v.mapToGlobal(QPointF(position)), Qt::NoButton, {}, Qt::NoModifier);
    QApplication::sendEvent(&v, &e);
    QCOMPARE(m_window->findChild<QLabel *>("lblCoordinates")->text(),
             number_text(cell.x()) + QLatin1Char(',') + number_text(cell.y()));
    // What lies below the view keeps its distance from the window's bottom edge; the left
    // column keeps its place.
    const int dy = client.height() - 328;
    QCOMPARE(m_window->findChild<QWidget *>("lblColorSample_9")->geometry(), QRect(363, 292 + dy, 50, 12));
    QCOMPARE(m_window->findChild<QWidget *>("lblCoordinates")->geometry(), QRect(112, 312 + dy, 33, 11));
    QCOMPARE(m_window->findChild<QWidget *>("picUndo")->geometry(), QRect(16, 263, 80, 48));
}

// At any scale factor the pointer on a device pixel of the view works on the canvas pixel
// drawn on that device pixel, across every cell edge. The platform reports the pointer on
// device pixel d at d / scale in view coordinates, so above 100 % positions fall between view
// pixels (at 150 % a cell of 7 device pixels ends inside a view pixel). The picture's pixels
// carry their own coordinates in their colour; CTest runs this at 100 % and at 150 %.
void TestEditor::pointerOnEveryDevicePixel_data()
{
    QTest::addColumn<int>("zoom");        // device pixels per canvas pixel
    QTest::addColumn<QPoint>("scroll");   // device pixels
    QTest::addColumn<bool>("grid");
    for (int zoom : {1, 2, 3, 5, 7, 9, 11})
        QTest::addRow("%d", zoom) << zoom << QPoint() << false;
    QTest::newRow("20, scrolled") << 20 << QPoint(13, 7) << false;
    QTest::newRow("7, grid") << 7 << QPoint() << true;
}

void TestEditor::pointerOnEveryDevicePixel()
{
    QFETCH(int, zoom);
    QFETCH(QPoint, scroll);
    QFETCH(bool, grid);
    CanvasView &v = m_window->view();
    m_window->restoreClientSize(QSize(1000, 700));
    if (grid) m_window->action("mnuGrid")->trigger();
    v.setZoom(zoom);
    v.horizontalBar()->setValue(scroll.x());
    v.verticalBar()->setValue(scroll.y());
    QImage picture(80, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x) picture.setPixel(x, y, qRgb(1 + 3 * x, 1 + 5 * y, 99));
    v.setPicture(picture);
    const QImage shown = v.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal r = v.devicePixelRatioF();
    QCOMPARE(shown.devicePixelRatio(), r);
    // The canvas pixel drawn on a device pixel; nothing for the grid's lines and the surround.
    const auto drawnAt = [&](QPoint device) -> std::optional<QPoint> {
        const QRgb c = shown.pixel(device);
        if (qBlue(c) != 99 || (qRed(c) - 1) % 3 || (qGreen(c) - 1) % 5) return std::nullopt;
        return QPoint((qRed(c) - 1) / 3, (qGreen(c) - 1) / 5);
    };
    auto *readout = m_window->findChild<QLabel *>("lblCoordinates");
    int checked = 0;
    // Along two rows and down two columns through the middle of the view (one of each pair is
    // off the grid's lines).
    const QPoint middle(shown.width() / 2, shown.height() / 2);
    QList<QPoint> devicePixels;
    for (int x = 0; x < shown.width(); ++x) devicePixels << QPoint(x, middle.y()) << QPoint(x, middle.y() + 3);
    for (int y = 0; y < shown.height(); ++y) devicePixels << QPoint(middle.x(), y) << QPoint(middle.x() + 3, y);
    for (const QPoint &device : std::as_const(devicePixels)) {
        const std::optional<QPoint> drawn = drawnAt(device);
        if (!drawn) continue;
        const QPointF position = QPointF(device) / r;
        QCOMPARE(v.cellAt(position), *drawn);
        QMouseEvent e(QEvent::MouseMove, position, v.mapToGlobal(position), Qt::NoButton, {}, Qt::NoModifier);
        QApplication::sendEvent(&v, &e);
        QCOMPARE(readout->text(), number_text(drawn->x()) + QLatin1Char(',') + number_text(drawn->y()));
        ++checked;
    }
    QVERIFY(checked > 100);
}

// View > Zoom In / Zoom Out / Fit with their keys, Ctrl+wheel about the pointer, the wheel
// scrolling a canvas larger than the view.
void TestEditor::zoomCommandsAndWheel()
{
    CanvasView &v = m_window->view();
    QCOMPARE(m_window->action("mnuZoomIn")->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}));
    QCOMPARE(m_window->action("mnuZoomOut")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    QCOMPARE(m_window->action("mnuZoomFit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
    const int start = v.zoom();
    QTest::keyClick(m_window.get(), Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(v.zoom() > start);
    QVERIFY(!v.fitting());
    QVERIFY(v.verticalBar()->isVisible() && v.horizontalBar()->isVisible());
    QTest::keyClick(m_window.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(m_window.get(), Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(v.zoom() < start);
    QVERIFY(!v.verticalBar()->isVisible());
    QTest::keyClick(m_window.get(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(v.zoom(), start);
    QVERIFY(v.fitting());

    // Ctrl+wheel over a pixel zooms in with that pixel staying under the pointer.
    const QPointF at = v.viewRect(QRect(60, 30, 1, 1)).center();
    QWheelEvent in(at, v.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &in);
    QVERIFY(v.zoom() > start);
    QCOMPARE(v.cellAt(at), QPoint(60, 30));
    // The plain wheel scrolls up and down, Shift+wheel sideways.
    const int top = v.verticalBar()->value(), left = v.horizontalBar()->value();
    QWheelEvent down(at, v.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &down);
    QVERIFY(v.verticalBar()->value() > top);
    QWheelEvent side(at, v.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &side);
    QVERIFY(v.horizontalBar()->value() > left);
    QVERIFY(v.cellAt(at).y() > 30);
}

// The same strokes of every tool but the text at three zooms (the start, zoomed out in a
// large window, zoomed in and scrolled to the strokes) leave the same canvas.
void TestEditor::toolsAtThreeZooms()
{
    const auto draw = [this] {
        pickColor(5, Qt::LeftButton);
        pickColor(9, Qt::RightButton);
        selectTool(0);
        press(Qt::LeftButton, {12, 11});
        release(Qt::LeftButton, {12, 11});
        press(Qt::RightButton, {31, 22});
        release(Qt::RightButton, {31, 22});
        selectTool(1);
        press(Qt::LeftButton, {11, 12});
        moveTo(Qt::LeftButton, {20, 20});
        moveTo(Qt::LeftButton, {30, 19});
        release(Qt::LeftButton, {30, 19});
        selectTool(2);
        press(Qt::RightButton, {14, 13});
        moveTo(Qt::RightButton, {25, 18});
        release(Qt::RightButton, {25, 18});
        selectTool(4);
        press(Qt::LeftButton, {16, 17});   // inside the box, below the line
        release(Qt::LeftButton, {16, 17});
        return canvas();
    };
    const QImage atStart = draw();
    QVERIFY2(countColor(atStart, kBlack) < 80 * 48 - 60, qPrintable(QString::number(countColor(atStart, kBlack))));

    m_window->editCommands().new_image();
    m_window->restoreClientSize({1200, 800});
    QTRY_VERIFY(m_window->view().width() > 1000);
    m_window->view().setZoom(2);
    QCOMPARE(draw(), atStart);

    m_window->editCommands().new_image();
    m_window->restoreClientSize({588, 328});
    m_window->view().setZoom(20);
    // Scrolled so that the strokes are in sight, as a user would.
    m_window->view().horizontalBar()->setValue(10 * 20);
    m_window->view().verticalBar()->setValue(10 * 20);
    QCOMPARE(m_window->view().cellAt({0, 0}), QPoint(10, 10));
    QVERIFY(m_window->view().viewRect(QRect(31, 22, 1, 1)).intersects(m_window->view().rect()));
    QCOMPARE(draw(), atStart);
}

// View > Grid: thin lines between the half-block cells (each pixel column, each pair of rows)
// where the zoom leaves room for them, and the unexported margin hatched behind a red edge.
void TestEditor::grid_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("lines");
    QTest::newRow("fit (5)") << 0 << true;
    QTest::newRow("12") << 12 << true;
    QTest::newRow("3: no room") << 3 << false;
}

void TestEditor::grid()
{
    QFETCH(int, zoom);
    QFETCH(bool, lines);
    if (!qFuzzyCompare(m_window->devicePixelRatioF(), 1.0)) QSKIP("pixels counted at a scale factor of 1");
    CanvasView &v = m_window->view();
    const QImage plain = v.grab().toImage();
    QAction *grid = m_window->action("mnuGrid");
    QVERIFY(grid->isCheckable());
    grid->trigger();
    QVERIFY(v.grid());
    QCOMPARE(v.extent(), QSize(80, 48));
    if (zoom) v.setZoom(zoom);
    const int z = v.zoom();
    QImage shot;
    QPoint o;
    const auto look = [&](int scrollX, int scrollY) {
        v.horizontalBar()->setValue(scrollX);
        v.verticalBar()->setValue(scrollY);
        shot = v.grab().toImage();
        o = v.viewRect(QRect(0, 0, 1, 1)).topLeft().toPoint();
    };
    const auto at = [&](int x, int y) { return shot.pixel(o.x() + x, o.y() + y); };
    look(0, 0);
    // Inside a pixel: the canvas's black.
    QCOMPARE(at(10 * z + z / 2, 10 * z + z / 2), kBlack | 0xFF000000u);
    // Between columns, and between row pairs (not between the two pixels of a cell).
    QCOMPARE(at(10 * z, 10 * z + z / 2) != (kBlack | 0xFF000000u), lines);
    QCOMPARE(at(10 * z + z / 2, 10 * z) != (kBlack | 0xFF000000u), lines);
    QCOMPARE(at(10 * z + z / 2, 11 * z), kBlack | 0xFF000000u);
    // The margin's edge and its hatching, at every zoom (scrolled into sight).
    look(v.horizontalBar()->maximum(), v.verticalBar()->maximum());
    QCOMPARE(at(78 * z, 44 * z + z / 2), qRgb(255, 85, 85));
    QCOMPARE(at(76 * z + z / 2, 46 * z), qRgb(255, 85, 85));
    int hatched = 0;
    for (int y = 0; y < 2 * z; ++y)
        for (int x = 1; x < 2 * z; ++x) hatched += at(78 * z + x, 44 * z + y) != (kBlack | 0xFF000000u);
    QVERIFY(hatched > 0 && hatched < 4 * z * z);
    // Off again: the exported area as at the start.
    grid->trigger();
    v.fit();
    QCOMPARE(v.grab().toImage(), plain);
}

// The window's size, maximised state, zoom and grid go to the settings and come back.
void TestEditor::windowSettingsKept()
{
    SettingsBinding binding;
    m_window->bindSettings(binding);
    QCOMPARE(binding.windowWidth.get(), 588);
    QCOMPARE(binding.windowHeight.get(), 328);
    QCOMPARE(binding.zoom.get(), QStringLiteral("fit"));
    QCOMPARE(binding.grid.get(), 0);
    QCOMPARE(binding.windowMaximized.get(), 0);
    m_window->restoreClientSize({900, 600});
    m_window->view().setZoom(m_window->view().zoom() + 4);
    m_window->action("mnuGrid")->trigger();
    QTRY_COMPARE(binding.windowWidth.get(), 900);
    const int width = binding.windowWidth.get(), height = binding.windowHeight.get();
    const QString zoom = binding.zoom.get();
    QCOMPARE(qRound(zoom.toDouble() * m_window->devicePixelRatioF()), m_window->view().zoom());

    Document doc;
    MainWindow second(doc, m_cues);
    SettingsBinding again;
    second.bindSettings(again);
    QVERIFY(again.windowWidth.set(width));
    QVERIFY(again.windowHeight.set(height));
    again.zoom.set(zoom);
    QVERIFY(again.grid.set(1));
    QVERIFY(!again.grid.set(2));
    second.show();
    QTRY_COMPARE(second.centralWidget()->size(), QSize(900, 600));
    QCOMPARE(second.view().zoom(), m_window->view().zoom());
    QVERIFY(second.view().grid());
    // Too small a size gives the classic one; nonsense zooms fit.
    QVERIFY(again.windowWidth.set(100));
    QTRY_COMPARE(second.centralWidget()->width(), 588);
    for (const char *nonsense : {"0", "-3", "big", "1e9"}) {
        second.view().setZoom(3);
        again.zoom.set(QString::fromLatin1(nonsense));
        QVERIFY2(second.view().fitting(), nonsense);
    }
}

// View > Show Downgraded Cells frames every paired cell the 23-line exports would darken, and
// the frames follow the drawing as it happens.
void TestEditor::downgradeMarksFollowDrawing()
{
    QAction *marks = m_window->action("mnuShowDowngrades");
    QVERIFY(marks->isCheckable());
    QVERIFY(!marks->isChecked());
    CanvasView &v = m_window->view();
    pickColor(5, Qt::LeftButton);    // light red
    press(Qt::LeftButton, {10, 4});   // upper pixel of the cell (10, 4)-(10, 5)
    release(Qt::LeftButton, {10, 4});
    QVERIFY(v.markedCells().isEmpty());   // light red over black: nothing lost
    marks->setChecked(true);
    QVERIFY(v.markedCells().isEmpty());
    pickColor(9, Qt::LeftButton);    // light green
    press(Qt::LeftButton, {10, 5});
    release(Qt::LeftButton, {10, 5});
    QCOMPARE(v.markedCells(), QList<QPoint>{QPoint(10, 4)});
    press(Qt::LeftButton, {30, 7});   // a lower pixel over black: nothing
    release(Qt::LeftButton, {30, 7});
    QCOMPARE(v.markedCells(), QList<QPoint>{QPoint(10, 4)});
    const QImage marked = v.grab().toImage();
    marks->setChecked(false);
    QVERIFY(v.markedCells().isEmpty());
    QVERIFY(v.grab().toImage() != marked);
}

void TestEditor::pixelTool()
{
    pickColor(5, Qt::LeftButton);    // light red
    pickColor(9, Qt::RightButton);   // light green
    press(Qt::LeftButton, {10, 5});
    moveTo(Qt::LeftButton, {20, 5});   // dragging paints nothing more
    release(Qt::LeftButton, {20, 5});
    QCOMPARE(countColor(canvas(), qRgb(255, 0, 0)), 1);
    QCOMPARE(canvas().pixel(10, 5), qRgb(255, 0, 0));
    QCOMPARE(view(), canvas());

    press(Qt::RightButton, {77, 45});
    release(Qt::RightButton, {77, 45});
    QCOMPARE(canvas().pixel(77, 45), qRgb(0, 255, 0));
    press(Qt::MiddleButton, {30, 30});
    release(Qt::MiddleButton, {30, 30});
    QCOMPARE(countColor(canvas(), kBlack), 80 * 48 - 2);

    m_window->findChild<QScrollBar *>("PIXELsize")->setValue(3);
    press(Qt::LeftButton, {40, 20});
    release(Qt::LeftButton, {40, 20});
    QCOMPARE(countColor(canvas(), qRgb(255, 0, 0)), 1 + 9);
}

void TestEditor::lineRubberBand()
{
    selectTool(1);
    pickColor(7, Qt::LeftButton);   // yellow
    const QImage before = canvas();
    press(Qt::LeftButton, {2, 2});
    for (QPoint p : {QPoint(30, 40), QPoint(5, 20), QPoint(20, 10)}) {
        moveTo(Qt::LeftButton, p);
        // Exactly one line from the anchor to the pointer's cell is visible.
        Canvas expected;
        expected.drawLine({2, 2}, p, qRgb(255, 255, 0));
        QCOMPARE(canvas(), expected.image());
        QCOMPARE(view(), canvas());
    }
    release(Qt::LeftButton, {20, 10});
    Canvas expected;
    expected.drawLine({2, 2}, {20, 10}, qRgb(255, 255, 0));
    QCOMPARE(canvas(), expected.image());
    QVERIFY(!m_window->tools().stroking(1));
    // A move after the release draws nothing.
    moveTo(Qt::LeftButton, {50, 5});
    QCOMPARE(canvas(), expected.image());
    Q_UNUSED(before);
}

void TestEditor::lineIgnoresMiddleButton()
{
    selectTool(1);
    pickColor(0, Qt::LeftButton);
    const QImage before = canvas();
    press(Qt::MiddleButton, {5, 5});
    moveTo(Qt::MiddleButton, {20, 20});
    release(Qt::MiddleButton, {20, 20});
    QCOMPARE(canvas(), before);
}

void TestEditor::boxWithBothButtons()
{
    selectTool(2);
    pickColor(9, Qt::RightButton);   // light green
    pickColor(5, Qt::LeftButton);    // light red
    QImage base(80, 48, QImage::Format_RGB32);
    base.fill(qRgb(0, 0, 128));
    m_doc->canvas().setBasePicture(base);

    press(Qt::RightButton, {5, 5});
    moveTo(Qt::RightButton, {15, 12});
    QCOMPARE(countColor(canvas(), qRgb(0, 255, 0)), 2 * 11 + 2 * 8 - 4);
    // Both buttons held: no band.
    press(Qt::LeftButton, {15, 12}, Qt::LeftButton | Qt::RightButton);
    moveTo(Qt::LeftButton | Qt::RightButton, {16, 13});
    QCOMPARE(canvas(), base.convertToFormat(QImage::Format_RGB32));
    // Releasing either button draws the final outline in that button's colour and ends the drag.
    release(Qt::LeftButton, {16, 13}, Qt::RightButton);
    QCOMPARE(countColor(canvas(), qRgb(255, 0, 0)), 2 * 12 + 2 * 9 - 4);
    QCOMPARE(canvas().pixel(10, 9), qRgb(0, 0, 128));   // the inside keeps its pixels
    QVERIFY(!m_window->tools().stroking(1));
    const QImage after = canvas();
    moveTo(Qt::RightButton, {30, 30});
    release(Qt::RightButton, {30, 30});
    QCOMPARE(canvas(), after);
}

void TestEditor::fill()
{
    selectTool(4);
    pickColor(1, Qt::LeftButton);    // black: the canvas already is
    pickColor(13, Qt::RightButton);  // light blue
    m_window->view().setPicture(QImage());   // to see whether the view is touched
    press(Qt::LeftButton, {3, 3});
    release(Qt::LeftButton, {3, 3});
    QVERIFY(m_window->view().picture().isNull());   // same colour: canvas and view untouched

    // Released outside the canvas (the drag began in the view): nothing is filled.
    press(Qt::RightButton, {3, 3});
    release(Qt::RightButton, {-2, 3});
    QCOMPARE(countColor(canvas(), kBlack), 80 * 48);

    m_doc->canvas().drawLine({0, 10}, {79, 10}, qRgb(255, 255, 255));
    press(Qt::RightButton, {3, 3});
    release(Qt::RightButton, {3, 3});
    QCOMPARE(countColor(canvas(), qRgb(0, 0, 255)), 80 * 10);
    QCOMPARE(view(), canvas());
    // The middle button fills with the colour of the previous fill.
    release(Qt::MiddleButton, {3, 20});
    QCOMPARE(countColor(canvas(), qRgb(0, 0, 255)), 80 * 47);
}

void TestEditor::palette()
{
    const Palette *palette = m_window->findChild<Palette *>();
    const QRgb left = palette->colors().left;
    pickColor(9, Qt::RightButton);
    QCOMPARE(palette->colors().right, qRgb(0, 255, 0));
    QCOMPARE(palette->colors().left, left);
    pickColor(12, Qt::MiddleButton);
    QCOMPARE(palette->colors().right, qRgb(0, 255, 0));
    QCOMPARE(palette->colors().left, left);
    QVERIFY(m_window->findChild<QLabel *>("lblButtonRight")->styleSheet().contains("#00ff00"));
    // Every swatch holds one of the 16 console colours, each once.
    QSet<int> colors;
    for (const Swatch &s : kSwatches) colors.insert(s.color);
    QCOMPARE(colors.size(), 16);

    auto *size = m_window->findChild<QScrollBar *>("PIXELsize");
    size->setValue(0);
    QCOMPARE(size->value(), 1);
    size->setValue(25);
    QCOMPARE(size->value(), 20);
    QCOMPARE(m_window->findChild<QLabel *>("lblPIXELSize")->text(), QString(" 20"));
    size->setValue(5);
    QCOMPARE(m_window->findChild<QLabel *>("lblPIXELSize")->text(), QString(" 5"));
    QCOMPARE(m_window->tools().brushSize(), 5);
}

void TestEditor::undoSequences()
{
    // Undo right after start leaves the canvas in its background colour.
    m_window->action("mnuUndo")->trigger();
    QCOMPARE(countColor(canvas(), kBlack), 80 * 48);

    auto *thumbnail = m_window->findChild<SurfaceWidget *>("picUndo");
    pickColor(5, Qt::LeftButton);
    selectTool(1);
    press(Qt::LeftButton, {0, 0});
    release(Qt::LeftButton, {10, 0});
    const QImage withLine = canvas();
    selectTool(2);
    QCOMPARE(thumbnail->picture(), Canvas().image());   // Undo would take the line away
    press(Qt::LeftButton, {20, 20});
    release(Qt::LeftButton, {30, 30});
    QVERIFY(canvas() != withLine);
    QCOMPARE(thumbnail->picture(), withLine);
    QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(canvas(), withLine);
    QCOMPARE(view(), withLine);
    // The thumbnail is Undo too.
    QTest::mousePress(thumbnail, Qt::LeftButton);
    QCOMPARE(countColor(canvas(), kBlack), 80 * 48);
    m_window->action("mnuUndo")->trigger();   // nothing left to undo
    QCOMPARE(countColor(canvas(), kBlack), 80 * 48);
    // After an off-palette picture comes back, the notice shows.
    QImage odd(4, 4, QImage::Format_RGB32);
    odd.fill(qRgb(1, 2, 3));
    m_doc->edit([&](Canvas &c) { c.setBasePicture(odd); });
    m_doc->edit([](Canvas &c) { c.clearBasePicture(); });
    m_window->setNoticeVisible(false);
    m_window->action("mnuUndo")->trigger();
    QVERIFY(m_window->noticeVisible());
}

void TestEditor::threeStrokesUndoneAndRedone()
{
    pickColor(5, Qt::LeftButton);
    selectTool(1);
    QList<QImage> pictures{canvas()};
    for (int i = 0; i < 3; ++i) {
        stroke({2, 5 + 10 * i}, {60, 8 + 10 * i});
        pictures << canvas();
    }
    for (int i = 2; i >= 0; --i) {
        QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(canvas(), pictures[i]);
        QCOMPARE(view(), pictures[i]);
    }
    QTest::keyClick(m_window.get(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(canvas(), pictures[1]);
    QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(canvas(), pictures[2]);
    m_window->action("mnuRedo")->trigger();
    QCOMPARE(canvas(), pictures[3]);
    m_window->action("mnuRedo")->trigger();   // nothing left to redo
    QCOMPARE(canvas(), pictures[3]);
    QCOMPARE(view(), pictures[3]);

    // A PIXEL drag and a fill are one step each.
    selectTool(0);
    stroke({40, 40}, {50, 40});
    selectTool(4);
    press(Qt::LeftButton, {70, 2});
    release(Qt::LeftButton, {70, 2});
    QCOMPARE(m_doc->undoCount(), 5);
    m_window->action("mnuUndo")->trigger();
    m_window->action("mnuUndo")->trigger();
    QCOMPARE(canvas(), pictures[3]);
}

QImage TestEditor::thumbnailOnScreen()
{
    QWidget *thumbnail = m_window->findChild<QWidget *>("picUndo");
    QTest::qWait(20);   // pending repaints reach the window's backing store
    // The window's backing store is what goes to the screen, in device pixels. (A grab of the
    // screen would do at a scale factor of 1; the headless platform's grab ignores the scale
    // factor and gives a quarter of the window at 200 %.)
    const auto *store = dynamic_cast<const QImage *>(m_window->backingStore()->paintDevice());
    if (!store) return {};
    const qreal r = store->devicePixelRatio();
    const QPoint at = thumbnail->mapTo(m_window.get(), QPoint(0, 0));
    // Each canvas pixel read at its middle: at 150 % the 1:1 thumbnail's pixels are one or
    // two device pixels wide.
    QImage shown(80, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 80; ++x)
            shown.setPixel(x, y, store->pixel(int((at.x() + x + 0.5) * r), int((at.y() + y + 0.5) * r)));
    return shown;
}

void TestEditor::thumbnailShowsWhereUndoGoes()
{
    // New, one PIXEL dot, a click on LINE: the thumbnail on the screen is what Undo gives.
    m_window->action("mnuNew")->trigger();
    pickColor(5, Qt::LeftButton);
    press(Qt::LeftButton, {10, 5});
    release(Qt::LeftButton, {10, 5});
    selectTool(1);
    const QImage shown = thumbnailOnScreen();
    QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(shown, canvas());
    // Two lines: the thumbnail shows the first one alone.
    stroke({1, 1}, {30, 1});
    stroke({1, 9}, {30, 9});
    const QImage oneLine = m_doc->undoPicture();
    QCOMPARE(thumbnailOnScreen(), oneLine);
    QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(canvas(), oneLine);
}

void TestEditor::unsavedChangesAskFirst_data()
{
    QTest::addColumn<QString>("command");   // an action's name, or "close" for the window's close
    QTest::addColumn<QString>("answer");    // the button pressed, or "escape"
    QTest::addColumn<bool>("saveWorks");    // what Save As reports
    QTest::addColumn<bool>("goesOn");       // whether the command went ahead
    QTest::newRow("New, Cancel") << "mnuNew" << "Cancel" << false << false;
    QTest::newRow("New, Escape") << "mnuNew" << "escape" << false << false;
    QTest::newRow("New, Discard") << "mnuNew" << "Discard" << false << true;
    QTest::newRow("New, saved") << "mnuNew" << "Save As..." << true << true;
    QTest::newRow("New, save cancelled") << "mnuNew" << "Save As..." << false << false;
    QTest::newRow("Exit, Cancel") << "mnuExit" << "Cancel" << false << false;
    QTest::newRow("Exit, Discard") << "mnuExit" << "Discard" << false << true;
    QTest::newRow("close, Escape") << "close" << "escape" << false << false;
    QTest::newRow("close, Discard") << "close" << "Discard" << false << true;
}

void TestEditor::unsavedChangesAskFirst()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(bool, saveWorks);
    QFETCH(bool, goesOn);
    int saves = 0;
    m_window->saveAs = [&] {
        ++saves;
        if (saveWorks) m_doc->markSaved();
        return saveWorks;
    };
    // Nothing changed yet: nothing is asked.
    {
        ModalDriver quiet;
        quiet.run({});
        m_window->action("mnuNew")->trigger();
        QVERIFY2(quiet.unexpected.isEmpty(), qPrintable(quiet.unexpected.join('|')));
    }
    pickColor(5, Qt::LeftButton);
    for (QPoint at : {QPoint(4, 4), QPoint(8, 4), QPoint(12, 4)}) {
        press(Qt::LeftButton, at);
        release(Qt::LeftButton, at);
    }
    const QImage drawn = canvas();
    QString question;
    ModalDriver driver;
    driver.run({[&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        question = box->text();
        if (answer == "escape") {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton *b : box->buttons())
            if (b->text().remove('&') == answer) b->click();
    }});
    if (command == "close") m_window->close();
    else m_window->action(command)->trigger();
    QTRY_VERIFY(driver.done());
    QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join('|')));
    QCOMPARE(question, QString("The picture UNTITLED has changes that are not saved. Save them first?"));
    QCOMPARE(saves, answer == "Save As..." ? 1 : 0);
    if (command == "mnuNew") QCOMPARE(canvas() != drawn, goesOn);
    else QCOMPARE(m_quits, goesOn ? 1 : 0);
    if (!goesOn) QCOMPARE(canvas(), drawn);
}

void TestEditor::copyAndPaste()
{
    pickColor(5, Qt::LeftButton);
    press(Qt::LeftButton, {4, 4});
    release(Qt::LeftButton, {4, 4});
    m_window->action("mnuCopy")->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(80, 48));
    QCOMPARE(copied.pixel(4, 4), qRgb(255, 0, 0));

    m_doc->canvas().clearBasePicture();
    m_window->action("mnuPaste")->trigger();
    QCOMPARE(canvas(), copied.convertToFormat(QImage::Format_RGB32));
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));   // the reader's loading window may have had the focus
    QTest::keyClick(m_window.get(), Qt::Key_Return);        // the floating piece placed
    QCOMPARE(canvas(), copied.convertToFormat(QImage::Format_RGB32));
    QVERIFY(!m_window->noticeVisible());

    // A large foreign picture: its top-left 80 x 48 pixels, and the notice once it is placed.
    QImage big(200, 100, QImage::Format_RGB32);
    big.fill(qRgb(10, 20, 30));
    big.setPixel(79, 47, qRgb(255, 255, 255));
    QGuiApplication::clipboard()->setImage(big);
    m_window->action("mnuPaste")->trigger();
    QCOMPARE(countColor(canvas(), qRgb(10, 20, 30)), 80 * 48 - 1);
    QCOMPARE(canvas().pixel(79, 47), qRgb(255, 255, 255));
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QVERIFY(m_window->noticeVisible());
}

void TestEditor::pasteWithoutPicture()
{
    pickColor(5, Qt::LeftButton);
    press(Qt::LeftButton, {4, 4});
    release(Qt::LeftButton, {4, 4});
    const QImage before = canvas();
    QGuiApplication::clipboard()->setText("not a picture");
    m_window->action("mnuPaste")->trigger();
    QCOMPARE(canvas(), before);
    QGuiApplication::clipboard()->clear();
    m_window->action("mnuPaste")->trigger();
    QCOMPARE(canvas(), before);
}

void TestEditor::newImage()
{
    m_doc->edit([](Canvas &c) {
        c.setBackgroundColor(qRgb(0, 0, 128));
        c.drawDot({3, 3}, qRgb(255, 0, 0));
    });
    m_doc->setFileName("/tmp/CAT.BMP");
    m_doc->setFileTitle("CAT");
    m_doc->setTitle("KPX [/tmp/CAT.BMP]");
    m_doc->markSaved();   // as after Save As: New asks nothing
    m_window->setNoticeVisible(true);
    m_window->action("mnuSave")->setEnabled(true);

    QTest::keyClick(m_window.get(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m_window->windowTitle(), QString("KPX [Untitled]"));
    QCOMPARE(m_doc->fileName(), QString());
    QCOMPARE(m_doc->fileTitle(), QString("UNTITLED"));
    QVERIFY(!m_doc->isModified());
    QVERIFY(!m_window->noticeVisible());
    QVERIFY(!m_window->action("mnuSave")->isEnabled());
    QCOMPARE(countColor(canvas(), qRgb(0, 0, 128)), 80 * 48);   // the background colour stays
    // New is a step of its own: Undo brings the picture back.
    m_window->action("mnuUndo")->trigger();
    QCOMPARE(canvas().pixel(3, 3), qRgb(255, 0, 0));
    QCOMPARE(countColor(canvas(), qRgb(0, 0, 128)), 80 * 48 - 1);
}

void TestEditor::closingQuitsOnce()
{
    m_window->close();
    QCOMPARE(m_quits, 1);
    m_window->action("mnuExit")->trigger();
    QCOMPARE(m_quits, 2);
}

// Whatever changes the picture goes through the document, and the window follows its signals:
// each change is shown once (the views, and the thumbnail for each new step), and every
// picture from outside the tools is checked for colours once; the tools' strokes are not.
void TestEditor::eachChangeIsShownAndCheckedOnce_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("shown");     // Document::changed, which refreshes the views
    QTest::addColumn<int>("steps");     // Document::historyChanged, which refreshes the thumbnail
    QTest::addColumn<int>("checked");   // colour checks
    QTest::newRow("PIXEL click") << "pixel" << 1 << 1 << 0;
    QTest::newRow("LINE drag") << "line" << 3 << 1 << 0;   // two moves and the release
    QTest::newRow("FILL") << "fill" << 1 << 1 << 0;
    QTest::newRow("TEXT placed") << "text" << 1 << 1 << 1;
    QTest::newRow("Paste") << "mnuPaste" << 1 << 1 << 1;
    QTest::newRow("picture dropped") << "drop" << 1 << 1 << 1;
    QTest::newRow("Undo") << "mnuUndo" << 1 << 1 << 1;
    QTest::newRow("Redo") << "mnuRedo" << 1 << 1 << 1;
    QTest::newRow("New") << "mnuNew" << 1 << 1 << 0;
    QTest::newRow("Check Image Colors") << "mnuCheckColors" << 0 << 0 << 1;
}

void TestEditor::eachChangeIsShownAndCheckedOnce()
{
    QFETCH(QString, change);
    QFETCH(int, shown);
    QFETCH(int, steps);
    QFETCH(int, checked);
    QImage odd(20, 10, QImage::Format_RGB32);   // colours a console cannot show
    odd.fill(qRgb(10, 20, 30));
    pickColor(5, Qt::LeftButton);
    stroke({1, 1}, {1, 1});   // something to undo
    if (change == "mnuRedo") m_window->action("mnuUndo")->trigger();
    m_doc->markSaved();       // New asks nothing
    m_window->textDialog = [&](QPoint, const ButtonColors &) { return std::optional<QImage>(odd); };
    QGuiApplication::clipboard()->setImage(odd);

    QSignalSpy changed(m_doc.get(), &Document::changed);
    QSignalSpy history(m_doc.get(), &Document::historyChanged);
    QSignalSpy checks(&m_window->colorChecks(), &ColorChecks::noticeVisibilityChanged);
    if (change == "pixel") {
        stroke({7, 7}, {7, 7});
    } else if (change == "line") {
        selectTool(1);
        press(Qt::LeftButton, {2, 20});
        moveTo(Qt::LeftButton, {10, 20});
        moveTo(Qt::LeftButton, {20, 25});
        release(Qt::LeftButton, {20, 25});
    } else if (change == "fill" || change == "text") {
        selectTool(change == "fill" ? 4 : 3);
        press(Qt::LeftButton, {30, 30});
        release(Qt::LeftButton, {30, 30});
    } else if (change == "drop") {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(odd.save(&buffer, "PNG"));
        QMimeData data;
        data.setData("image/png", png);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &dropped);
    } else {
        m_window->action(change)->trigger();
    }
    // A pasted or dropped picture floats until it is placed.
    if (change == "mnuPaste" || change == "drop") {
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));   // after the reader's loading window
        QTest::keyClick(m_window.get(), Qt::Key_Return);
    }
    QCOMPARE(changed.count(), shown);
    QCOMPARE(history.count(), steps);
    QCOMPARE(checks.count(), checked);
    if (checked) QCOMPARE(m_window->noticeVisible(), change != "mnuUndo" && change != "mnuRedo" && change != "mnuCheckColors");
    QCOMPARE(view(), canvas());
    QCOMPARE(m_window->findChild<SurfaceWidget *>("picUndo")->picture(), m_doc->undoPicture());
    QVERIFY(!QApplication::overrideCursor());
}

void TestEditor::splash()
{
    QCOMPARE(Splash::versionText(), QString("v1.0.0"));
    Splash s(3);
    QCOMPARE(s.objectName(), QString("frmStart"));
    QCOMPARE(s.size(), QSize(181, 70));
    QCOMPARE(s.findChild<QLabel *>("lblVersion")->text(), QString("v1.0.0"));
    QSet<int> seen;
    for (int i = 0; i < 500; ++i) {
        const int k = Splash::randomPicture();
        QVERIFY(k >= 0 && k <= 4);
        seen.insert(k);
    }
    QCOMPARE(seen.size(), 5);
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
