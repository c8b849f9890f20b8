// SPDX-License-Identifier: MIT
// The text preview is redrawn on every keystroke: one call of the widest style.
#include "core/text/textstyles.h"

#include <QGuiApplication>
#include <QtTest>

// Times draw_styled_text() on an 80 x 48 surface at two font sizes. The data method supplies the
// sizes, and the text, colours and surface are set up before the timed loop.
class BenchTextStyles : public QObject {
    Q_OBJECT
private slots:
    void eightWayOutline_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("8 pt") << 8;
        QTest::newRow("32 pt") << 32;
    }
    void eightWayOutline()
    {
        QFETCH(int, size);
        kpx::StyledText t;
        t.text = QStringLiteral("Hello, console world!");
        t.font = kpx::text_tool_font(QGuiApplication::font().family(), size, true, false);
        t.origin = QPoint(2, 10);
        t.style = 3;
        t.left = qRgb(255, 0, 0);
        t.right = qRgb(255, 255, 0);
        QImage surface(80, 48, QImage::Format_RGB32);
        // Clearing belongs to the timed part, so each pass starts from black instead of drawing
        // over the last one.
        QBENCHMARK {
            surface.fill(Qt::black);
            kpx::draw_styled_text(surface, t);
        }
    }
};

QTEST_MAIN(BenchTextStyles)
#include "bench_textstyles.moc"
