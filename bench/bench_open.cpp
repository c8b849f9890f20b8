// SPDX-License-Identifier: MIT
// Opening a photo fitted to the canvas: a 10-megapixel JPEG, decoded and averaged down to the
// exported area, must take well under a third of a second, and a 40-megapixel one (decoded at
// an eighth of its size by libjpeg) well under a second. The rows split the time between the
// decoder and the scaler. Pictures are decoded by kpx-read: the processor time counted is
// this program's and the reader's, whose decoding children it waits for.
#include "core/imaging/fit.h"
#include "core/imaging/pictureloader.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <QBuffer>

#include <sys/resource.h>

using namespace kpx;

namespace {

// The processor time of one run, the best of five: on a busy machine the wall time says more
// about the neighbours than about the code.
double cpu_ms(int who)
{
    rusage use{};
    getrusage(who, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000.0 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000.0;
}

// The processor time of one run, the best of five: on a busy machine the wall time says more
// about the neighbours than about the code. The reader is started before and stopped after
// each run (so that its time is counted), and its own start is measured apart and taken off.
template <typename F>
void report_cpu_time(const char *what, F run)
{
    const QString reader = picture_reader();
    auto measure = [&](auto work) {
        set_picture_reader(reader);   // a fresh reader, the old one waited for
        const double start = cpu_ms(RUSAGE_SELF) + cpu_ms(RUSAGE_CHILDREN);
        work();
        set_picture_reader(reader);
        return cpu_ms(RUSAGE_SELF) + cpu_ms(RUSAGE_CHILDREN) - start;
    };
    QByteArray tiny;
    {
        QBuffer buffer(&tiny);
        buffer.open(QIODevice::WriteOnly);
        QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    double best = 1e9, startup = 1e9;
    for (int i = 0; i < 5; ++i) {
        startup = std::min(startup, measure([&] { load_picture_data(tiny, QStringLiteral("png")); }));
        best = std::min(best, measure([&] {
            load_picture_data(tiny, QStringLiteral("png"));
            run();
        }));
    }
    qInfo("%s: %.0f ms of processor time (the reader's start, %.0f ms, not counted)", what, best - startup, startup);
}

} // namespace

class BenchOpen : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_jpeg, m_bigJpeg;
    QImage m_decoded;

private slots:
    // A photo-like 3648 x 2736 picture (10 megapixels): a corpus photo enlarged, with grain so
    // the decoder has real detail to work through.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        set_picture_reader(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/kpx-read"));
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
        m_bigJpeg = m_dir.filePath(QStringLiteral("photo-40mp.jpg"));   // 7296 x 5472
        QVERIFY(big.scaled(big.size() * 2).save(m_bigJpeg, "JPEG", 90));
    }

    void openFitted()
    {
        report_cpu_time("open fitted", [this] { load_picture(m_jpeg, Placement::FitToArea); });
        QBENCHMARK {
            const LoadedPicture picture = load_picture(m_jpeg, Placement::FitToArea);
            QVERIFY(picture.ok());
        }
    }

    void openFitted40Megapixels()
    {
        report_cpu_time("open 40 megapixels fitted", [this] { load_picture(m_bigJpeg, Placement::FitToArea); });
        QBENCHMARK {
            const LoadedPicture picture = load_picture(m_bigJpeg, Placement::FitToArea);
            QVERIFY2(picture.ok(), qPrintable(picture.reason()));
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
