// SPDX-License-Identifier: MIT
#include "ui/common/pictureload.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>

#include <thread>

namespace kpx {

namespace {

// How long a load goes on before its window shows.
constexpr int kQuietMs = 400;

// Runs the event loop until `done`, or until `untilMs` have passed (0: no end).
void wait_for(const std::atomic<bool> &done, QEventLoop::ProcessEventsFlags flags, int untilMs)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done || (untilMs > 0 && clock.elapsed() >= untilMs)) loop.quit();
    });
    poll.start(15);
    if (!done) loop.exec(flags);
}

} // namespace

void run_in_background(QWidget *parent, const QString &name, const std::function<void(const std::atomic<bool> *cancel)> &work)
{
    std::atomic<bool> cancel{false}, done{false};
    std::thread worker([&] {
        work(&cancel);
        done = true;
    });
    QApplication::setOverrideCursor(Qt::BusyCursor);
    wait_for(done, QEventLoop::ExcludeUserInputEvents, kQuietMs);
    if (!done) {
        QProgressDialog progress(QString(), QStringLiteral("Cancel"), 0, 0, parent);
        progress.setObjectName(QStringLiteral("dlgLoading"));
        // The name is shown as it is, whatever it holds.
        auto *label = new QLabel(QStringLiteral("Loading %1...").arg(name));
        label->setObjectName(QStringLiteral("lblLoading"));
        label->setTextFormat(Qt::PlainText);
        progress.setLabel(label);
        progress.setWindowTitle(QStringLiteral("KPX"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&cancel] { cancel = true; });
        progress.show();
        wait_for(done, QEventLoop::AllEvents, 0);
    }
    worker.join();
    QApplication::restoreOverrideCursor();
}

LoadedPicture load_in_background(QWidget *parent, const QString &name,
                                 const std::function<LoadedPicture(const std::atomic<bool> *cancel)> &load)
{
    LoadedPicture result = QImage();
    run_in_background(parent, name, [&](const std::atomic<bool> *cancel) { result = load(cancel); });
    return result;
}

LoadedPicture load_picture_file(QWidget *parent, const QString &path, Placement placement)
{
    return load_in_background(parent, QFileInfo(path).fileName(), [&](const std::atomic<bool> *cancel) {
        return load_picture(path, placement, cancel);
    });
}

LoadedPicture load_mime_picture(QWidget *parent, const QMimeData *mime, bool ownData)
{
    if (!mime) return QImage();
    if (ownData && mime->hasImage()) return qvariant_cast<QImage>(mime->imageData());
    // A picture offered only as an image object is asked for as PNG: another program's owner
    // sends its bytes.
    QStringList formats = mime->formats().filter(QRegularExpression(QStringLiteral("^image/")));
    if (mime->hasImage() && !formats.contains(QLatin1String("image/png"))) formats << QStringLiteral("image/png");
    LoadedPicture last = QImage();
    bool tried = false;
    for (const QString &format : std::as_const(formats)) {
        const QByteArray data = mime->data(format);
        if (data.isEmpty()) continue;
        tried = true;
        last = load_in_background(parent, QStringLiteral("the picture"), [&](const std::atomic<bool> *cancel) {
            return load_picture_data(data, format.mid(6), Placement::NaturalSize, cancel);
        });
        if (last.ok() || load_cancelled(last)) return last;
    }
    // No bytes at all: an image object made inside this program (there is nothing to decode).
    if (!tried && mime->hasImage()) return qvariant_cast<QImage>(mime->imageData());
    return last;
}

bool load_cancelled(const LoadedPicture &picture) { return picture.cancelled(); }

} // namespace kpx
