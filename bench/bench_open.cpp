// SPDX-License-Identifier: MIT
// Opening a photo fitted to the canvas: a 10-megapixel JPEG, decoded and averaged down to the
// exported area, must take well under a third of a second. The rows split the time between
// the decoder and the scaler.
#include "core/imaging/fit.h"
#include "core/imaging/pictureloader.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace kpx;

namespace {

// The processor time of one run, the best of five: on a busy machine the wall time says more
// about the neighbours than about the code.
template <typename F>
void report_cpu_time(const char *what, F run)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const std::clock_t start = std::clock();
        run();
        best = std::min(best, double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC);
    }
    qInfo("%s: %.0f ms of processor time", what, best);
}

} // namespace

class BenchOpen : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_jpeg;
    QImage m_decoded;

private slots:
    // A photo-like 3648 x 2736 picture (10 megapixels): a corpus photo enlarged, with grain so
    // the decoder has real detail to work through.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString photo = qEnvironmentVariable("KPX_SOURCE_DIR", QStringLiteral(KPX_SOURCE_DIR))
                              + QStringLiteral("/../shared/corpus/photos/skimage-astronaut.png");
        QImage source(photo);
        if (source.isNull()) {
            source = QImage(512, 512, QImage::Format_RGB32);
            QPainter p(&source);
            QLinearGradient g(0, 0, 512, 512);
            g.setColorAt(0, Qt::darkBlue);
            g.setColorAt(1, Qt::yellow);
            p.fillRect(source.rect(), g);
        }
        QImage big = source.convertToFormat(QImage::Format_RGB32)
                         .scaled(3648, 2736, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QRandomGenerator random(13);
        for (int y = 0; y < big.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(big.scanLine(y));
            for (int x = 0; x < big.width(); ++x) {
                const int n = int(random.bounded(17)) - 8;
                line[x] = qRgb(qBound(0, qRed(line[x]) + n, 255), qBound(0, qGreen(line[x]) + n, 255),
                               qBound(0, qBlue(line[x]) + n, 255));
            }
        }
        m_jpeg = m_dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(big.save(m_jpeg, "JPEG", 90));
        m_decoded = big;
    }

    void openFitted()
    {
        report_cpu_time("open fitted", [this] { load_picture(m_jpeg, Placement::FitToArea); });
        QBENCHMARK {
            const LoadedPicture picture = load_picture(m_jpeg, Placement::FitToArea);
            QVERIFY(picture.ok());
        }
    }

    void decodeOnly()
    {
        report_cpu_time("decode", [this] { load_picture(m_jpeg); });
        QBENCHMARK {
            const LoadedPicture picture = load_picture(m_jpeg);
            QVERIFY(picture.ok());
        }
    }

    void scaleOnly()
    {
        report_cpu_time("scale", [this] { fit_to_area(m_decoded); });
        QBENCHMARK {
            const QImage fitted = fit_to_area(m_decoded);
            QVERIFY(!fitted.isNull());
        }
    }
};

QTEST_GUILESS_MAIN(BenchOpen)
#include "bench_open.moc"
