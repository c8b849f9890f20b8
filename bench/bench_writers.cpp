// SPDX-License-Identifier: MIT
// Time of one export of the 80 x 48 canvas, per format, on random console colours.
// Run: build/bench/bench_writers  (add -iterations 2000 for steadier figures)
#include "core/export/colorcheck.h"
#include "core/export/writers.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace kpx;

// Times write_export() for each entry of export_formats(), and the paired check on its own. Both
// read the one canvas that initTestCase() fills before they run.
class BenchWriters : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A fixed seed keeps the canvas, and so the work measured, the same between runs.
        QRandomGenerator rng(42);
        QImage image(Canvas::Width, Canvas::Height, QImage::Format_RGB32);
        for (int y = 0; y < Canvas::Height; ++y)
            for (int x = 0; x < Canvas::Width; ++x) image.setPixel(x, y, console_rgb(rng.bounded(16)));
        m_canvas.setBasePicture(image);
    }
    void writer_data()
    {
        QTest::addColumn<int>("format");
        // The format travels as an int to match the column's type, and writer() casts it back.
        for (const auto &info : export_formats()) QTest::newRow(info.cliName) << int(info.format);
    }
    void writer()
    {
        QFETCH(int, format);
        qsizetype size = 0;
        // Summing the sizes uses each result and lets the check below catch a writer that yields
        // no bytes.
        QBENCHMARK { size += write_export(ExportFormat(format), m_canvas).bytes.size(); }
        QVERIFY(size > 0);
    }
    void pairedCheck()
    {
        int n = 0;
        QBENCHMARK { n += paired_downgrade_check(m_canvas).downgrades; }
        QVERIFY(n > 0);
    }

private:
    Canvas m_canvas;
};

QTEST_GUILESS_MAIN(BenchWriters)
#include "bench_writers.moc"
