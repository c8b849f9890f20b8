// SPDX-License-Identifier: MIT
// Where the processor time of a conversion goes: the steps kpx-convert takes for one picture
// (or a list of them, one after another), each timed by the processor time of the whole process
// tree, this process and every process it started (the picture readers included, alive or
// ended). Links the same libraries as kpx-convert, so its loading costs the same.
//
//   bench_convert_phases PICTURE...        prints loading=... qt=... reader=... decode=...
//                                          reduce=... write=... (milliseconds; decode, reduce
//                                          and write summed over the pictures) and measuring=...,
//                                          what reading /proc for these figures cost
//   bench_convert_phases --make-photos DIR PICTURE
//                                          writes the bench's 640-pixel photos to DIR: JPEG and
//                                          PNG, each also with a 44 KB EXIF block, made from
//                                          PICTURE
#include "core/canvas/canvas.h"
#include "core/color/consolecolor.h"
#include "core/export/savefile.h"
#include "core/export/writers.h"
#include "core/imaging/dither.h"
#include "core/imaging/pictureloader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

using namespace kpx;

namespace {

double process_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Processor time of a live process, all its threads (nanoseconds run, from schedstat).
double live_ms(int pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", pid);
    DIR *tasks = opendir(path);
    if (!tasks) return 0;
    double total = 0;
    while (const dirent *t = readdir(tasks)) {
        if (t->d_name[0] == '.') continue;
        char stat[320];
        std::snprintf(stat, sizeof stat, "/proc/%d/task/%s/schedstat", pid, t->d_name);
        if (FILE *f = std::fopen(stat, "re")) {
            unsigned long long ns = 0;
            if (std::fscanf(f, "%llu", &ns) == 1) total += double(ns) / 1e6;
            std::fclose(f);
        }
    }
    closedir(tasks);
    return total;
}

// The parent of every live process.
std::map<int, int> parents()
{
    std::map<int, int> out;
    DIR *proc = opendir("/proc");
    if (!proc) return out;
    while (const dirent *entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        char path[64], buffer[1024] = {};
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        FILE *f = std::fopen(path, "re");
        if (!f) continue;
        buffer[std::fread(buffer, 1, sizeof buffer - 1, f)] = '\0';
        std::fclose(f);
        const char *close = std::strrchr(buffer, ')');
        char state = 0;
        int ppid = 0;
        if (close && std::sscanf(close + 1, " %c %d", &state, &ppid) == 2) out[pid] = ppid;
    }
    closedir(proc);
    return out;
}

// What the measuring itself has cost this process so far (reading /proc), left out of the steps.
double g_measuring = 0;

// Processor time so far of this process and every process below it: the live ones read from
// /proc, the ended ones from what their parents (this one) collected when reaping them.
double tree_ms()
{
    const double self = process_ms();
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    double total = self - g_measuring + double(children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1e3
                   + double(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e3;
    const std::map<int, int> all = parents();
    std::vector<int> below{int(getpid())};
    for (std::size_t i = 0; i < below.size(); ++i)
        for (const auto &[pid, ppid] : all)
            if (ppid == below[i]) {
                below.push_back(pid);
                total += live_ms(pid);
                // What it reaped of its own children is in its cutime/cstime, in clock ticks.
                char path[64], buffer[1024] = {};
                std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
                if (FILE *f = std::fopen(path, "re")) {
                    buffer[std::fread(buffer, 1, sizeof buffer - 1, f)] = '\0';
                    std::fclose(f);
                    const char *p = std::strrchr(buffer, ')');
                    long long field[20] = {};
                    if (p && std::sscanf(p + 2, "%*c %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld",
                                         &field[0], &field[1], &field[2], &field[3], &field[4], &field[5], &field[6],
                                         &field[7], &field[8], &field[9], &field[10], &field[11], &field[12], &field[13]) == 14)
                        total += double(field[12] + field[13]) * 1e3 / double(sysconf(_SC_CLK_TCK));
                }
            }
    g_measuring += process_ms() - self;
    return total;
}

// ---------------------------------------------------------------------------------------------
// The photos.

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// An EXIF block as cameras write it, `size` bytes of TIFF: a header, an empty first directory,
// then the rest (maker notes, a thumbnail) as opaque bytes.
QByteArray exif_tiff(int size)
{
    QByteArray tiff("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    while (tiff.size() < size) tiff += char(tiff.size() * 7 & 0xFF);
    return tiff;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray with_png_exif(const QByteArray &png, const QByteArray &tiff)
{
    const qsizetype idat = png.indexOf("IDAT") - 4;   // the chunk goes before the pixels
    QByteArray chunk = "eXIf" + tiff;
    QByteArray length(4, '\0'), crc(4, '\0');
    qToBigEndian(quint32(tiff.size()), length.data());
    qToBigEndian(crc32(chunk), crc.data());
    return png.left(idat) + length + chunk + crc + png.mid(idat);
}

QByteArray with_jpeg_exif(const QByteArray &jpeg, const QByteArray &tiff)
{
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1\0\0", 4);
    qToBigEndian(quint16(body.size() + 2), segment.data() + 2);
    return jpeg.left(2) + segment + body + jpeg.mid(2);   // right after the start of image
}

int make_photos(const QString &dir, const QString &from)
{
    QImage source(from);
    if (source.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(from));
        return 1;
    }
    const QImage photo = source.convertToFormat(QImage::Format_RGB32).scaledToWidth(640, Qt::SmoothTransformation);
    const QByteArray tiff = exif_tiff(44 * 1024);
    const QByteArray jpeg = encoded(photo, "jpeg"), png = encoded(photo, "png");
    const std::pair<const char *, QByteArray> files[] = {
        {"photo.jpg", jpeg},
        {"photo-exif.jpg", with_jpeg_exif(jpeg, tiff)},
        {"photo.png", png},
        {"photo-exif.png", with_png_exif(png, tiff)},
    };
    for (const auto &[name, bytes] : files) {
        QFile file(QDir(dir).filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const double loaded = tree_ms();   // exec, the dynamic loader and the static constructors
    double mark = loaded;
    auto phase = [&mark] {
        const double now = tree_ms();
        const double spent = now - mark;
        mark = now;
        return spent;
    };
    QCoreApplication app(argc, argv);
    const double qt = phase();
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--make-photos") && args.size() == 3) return make_photos(args[1], args[2]);
    if (args.isEmpty() || args[0].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: bench_convert_phases PICTURE... | --make-photos DIR PICTURE\n");
        return 1;
    }
    QTemporaryDir out;
    // The picture reader of the same build: build/bin beside build/bench.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/kpx-read");
    if (QFile::exists(program)) set_picture_reader(program);
    // The reader gets ready as kpx-convert's batch gets it ready; for a single picture the first
    // load starts it: its start is the cost of a one-pixel picture, left out of the decode.
    prepare_picture_readers(1);
    QByteArray pixel;
    {
        QBuffer buffer(&pixel);
        buffer.open(QIODevice::WriteOnly);
        QImage(1, 1, QImage::Format_RGB32).save(&buffer, "png");
    }
    if (const LoadedPicture first = load_picture_data(pixel, QStringLiteral("png")); !first.ok()) {
        std::fprintf(stderr, "the picture reader does not start: %s\n", qPrintable(first.reason()));
        return 1;
    }
    const double reader = phase();
    double decode = 0, reduce = 0, write = 0;
    for (const QString &path : args) {
        const LoadedPicture picture = load_picture(path, Placement::FitToArea);
        if (!picture.ok()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(picture.reason()));
            return 1;
        }
        decode += phase();
        Canvas canvas;
        canvas.setBackgroundColor(console_rgb(0));
        canvas.setBasePicture(picture.value());
        canvas.makeDrawnImageBase();
        canvas.setBasePicture(reduce_to_console(canvas.basePicture(), DitherMethod::FloydSteinberg, 0, 0, CellPairing::Paired));
        reduce += phase();
        const ExportResult result = write_export(ExportFormat::Ansi23, canvas);
        if (!save_bytes(out.filePath(QStringLiteral("out.ans")), result.bytes).ok()) return 1;
        write += phase();
    }
    std::printf("loading=%.2f qt=%.2f reader=%.2f decode=%.2f reduce=%.2f write=%.2f measuring=%.2f\n", loaded, qt, reader,
                decode, reduce, write, g_measuring);
    std::fflush(stdout);
    std::_Exit(0);   // the end of the process is measured from outside
}
