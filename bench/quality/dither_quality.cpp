// SPDX-License-Identifier: MIT
// dither_quality: how close the console-colour reduction comes to the source picture, as the
// eye sees it.
//
// Every picture is scaled to 78 x 46 (the exported area), reduced by every method (paired, and
// written to and read back from the ans23 file) and by the peers chafa and img2txt, and scored
// with S-CIELAB (mean CIEDE2000 after the eye's filters) at 5, 10 and 20 canvas pixels per
// degree; lower is better. Then Best beside Floyd-Steinberg per picture and for both halves of
// the set, and Best's processor and wall time on an 80 x 48 canvas.
//
// Every result is judged as the chosen display palette shows it (--palette, the Windows console
// colours by default), and every method aims at that palette; with another palette, Floyd and
// Best aimed at the Windows colours (as before there were palettes) are scored beside them.
//
// Usage: dither_quality [--palette NAME] [--no-peers] [--best-only] [--synthetic N] [--sheet DIR]
//                       [--best-ppd P] [--best-sweeps N] [--best-far-weight W] [--best-far-ppd P]
//                       [--best-chord L] [--best-mean-weight W] [--best-mean-spread S]
//                       [--best-mean-chord L] [--best-linear-above D]
//                       [--best-foreign-lightness L] [--best-foreign-chroma C]
//                       [--best-local R] PHOTO...
//   --synthetic N  also N made-up pictures (fixed seeds), never used to choose a setting
//   --sheet DIR    contact sheets: original | Floyd-Steinberg | Best, each pixel a square
//   --best-...     Best's settings, to compare them
//        dither_quality --blur [--sweep] [--gamma-blur] [--no-chafa] [--dump DIR] PHOTO...
//   the former score: CIEDE2000 after a Gaussian blur of sigma 1 in linear light
#include "core/color/consolecolor.h"
#include "core/imaging/colorspace.h"
#include "core/imaging/dither.h"
#include "core/imaging/scielab.h"
#include "core/console/consolefont.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <bit>
#include <cctype>
#include <functional>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <variant>
#include <vector>

using namespace kpx;

namespace {

constexpr int W = 78, H = 46;

// The blur mixes linear light unless --gamma-blur asks for a blur of the encoded values.
bool gBlurLinear = true;

// Linear RGB planes, blurred with a Gaussian of sigma 1 (edges repeated), then CIELAB (D65).
std::vector<Lab> blurred_lab(const QImage &img)
{
    const int n = W * H;
    std::array<std::vector<double>, 3> ch;
    for (auto &c : ch) c.resize(n);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb p = img.pixel(x, y);
            ch[0][y * W + x] = qRed(p) / 255.0;
            ch[1][y * W + x] = qGreen(p) / 255.0;
            ch[2][y * W + x] = qBlue(p) / 255.0;
            if (gBlurLinear)
                for (auto &c : ch) c[y * W + x] = srgb_to_linear(c[y * W + x]);
        }
    double k[7], sum = 0;
    for (int i = -3; i <= 3; ++i) sum += k[i + 3] = std::exp(-0.5 * i * i);
    for (double &v : k) v /= sum;
    std::vector<double> tmp(n);
    for (auto &c : ch) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double s = 0;
                for (int i = -3; i <= 3; ++i) s += k[i + 3] * c[y * W + std::clamp(x + i, 0, W - 1)];
                tmp[y * W + x] = s;
            }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double s = 0;
                for (int i = -3; i <= 3; ++i) s += k[i + 3] * tmp[std::clamp(y + i, 0, H - 1) * W + x];
                c[y * W + x] = s;
            }
    }
    std::vector<Lab> out(n);
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    for (int i = 0; i < n; ++i) {
        double r = ch[0][i], g = ch[1][i], b = ch[2][i];
        if (!gBlurLinear) {
            r = srgb_to_linear(r);
            g = srgb_to_linear(g);
            b = srgb_to_linear(b);
        }
        const double X = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
        const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
        const double Z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
        const double fx = f(X), fy = f(Y), fz = f(Z);
        out[i] = {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
    }
    return out;
}

double score(const std::vector<Lab> &ref, const QImage &img)
{
    const std::vector<Lab> got = blurred_lab(img);
    double s = 0;
    for (size_t i = 0; i < ref.size(); ++i) s += ciede2000(ref[i], got[i]);
    return s / double(ref.size());
}

bool only_console_colors(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (console_color_of_rgb(img.pixel(x, y)) < 0) return false;
    return true;
}

// chafa's 16 colours by SGR index (30-37 / 90-97 and 40-47 / 100-107) as console colours: the
// ANSI order red-green-blue becomes the console's blue-green-red.
int console_of_ansi(int index, bool bright)
{
    static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[index] + (bright ? 8 : 0);
}

// Renders `png` with chafa as 78 x 23 half-block cells and reads the cells back as 78 x 46 pixels.
QImage chafa_pixels(const QString &png, const QStringList &extra)
{
    QProcess p;
    QStringList args = {QStringLiteral("-f"), QStringLiteral("symbols"), QStringLiteral("-c"), QStringLiteral("16"),
                        QStringLiteral("--symbols"), QStringLiteral("vhalf"), QStringLiteral("--size"),
                        QStringLiteral("78x23"), QStringLiteral("--stretch"), QStringLiteral("--animate"),
                        QStringLiteral("off")};
    args += extra;
    args += png;
    p.start(QStringLiteral("chafa"), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Qt::black);
    int fg = 7, bg = 0, row = 0, col = 0;
    bool inverse = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QChar(0x1B) && i + 1 < text.size() && text[i + 1] == QLatin1Char('[')) {
            int j = i + 2;
            while (j < text.size() && !text[j].isLetter()) ++j;
            if (j < text.size() && text[j] == QLatin1Char('m')) {
                const QStringList params = text.mid(i + 2, j - i - 2).split(QLatin1Char(';'));
                for (const QString &s : params) {
                    const int v = s.isEmpty() ? 0 : s.toInt();
                    if (v == 0) { fg = 7; bg = 0; inverse = false; }
                    else if (v == 7) inverse = true;
                    else if (v == 27) inverse = false;
                    else if (v >= 30 && v <= 37) fg = console_of_ansi(v - 30, false);
                    else if (v >= 90 && v <= 97) fg = console_of_ansi(v - 90, true);
                    else if (v == 39) fg = 7;
                    else if (v >= 40 && v <= 47) bg = console_of_ansi(v - 40, false);
                    else if (v >= 100 && v <= 107) bg = console_of_ansi(v - 100, true);
                    else if (v == 49) bg = 0;
                }
            }
            i = j;
            continue;
        }
        if (c == QLatin1Char('\n')) { ++row; col = 0; continue; }
        if (c == QLatin1Char('\r')) continue;
        const int f = inverse ? bg : fg, b = inverse ? fg : bg;
        int top = b, bottom = b;
        if (c == QChar(0x2580)) top = f;                    // upper half block
        else if (c == QChar(0x2584)) bottom = f;            // lower half block
        else if (c == QChar(0x2588)) top = bottom = f;      // full block
        if (row < H / 2 && col < W) {
            img.setPixel(col, row * 2, console_rgb(top));
            img.setPixel(col, row * 2 + 1, console_rgb(bottom));
        }
        ++col;
    }
    if (row < H / 2 - 1) return {};
    return img;
}

struct Photo {
    QString name;
    QImage scaled;
    std::vector<Lab> ref;
};

// The picture as a paired (23-line) export shows it: every cell of two stacked pixels through
// the paired cell rule, a downgraded cell showing its upper pixel in the normal colour.
QImage through_ans23(const QImage &img, int *downgrades = nullptr)
{
    QImage out = img.copy();
    int count = 0;
    for (int y = 0; y + 1 < img.height(); y += 2)
        for (int x = 0; x < img.width(); ++x) {
            const PairedCell c = pair_cell(console_color_of_rgb(img.pixel(x, y)), console_color_of_rgb(img.pixel(x, y + 1)),
                                           PairVariant::Paired);
            const int fg = c.attribute.foreground, bg = c.attribute.background;
            int upper = bg, lower = bg;
            if (c.glyph == GlyphFull) upper = lower = fg;
            else if (c.glyph == GlyphLower) lower = fg;
            else if (c.glyph == GlyphUpper) upper = fg;
            out.setPixel(x, y, console_rgb(upper));
            out.setPixel(x, y + 1, console_rgb(lower));
            count += c.downgraded;
        }
    if (downgrades) *downgrades = count;
    return out;
}

double mean_score(const std::vector<Photo> &photos, DitherMethod m, const DitherTuning &t,
                  CellPairing pairing = CellPairing::Free, bool ans23 = false)
{
    double s = 0;
    for (const Photo &p : photos) {
        QImage out = reduce_to_console(p.scaled, m, 0, 0, pairing, t);
        if (ans23) out = through_ans23(out);
        if (!only_console_colors(out)) {
            std::fprintf(stderr, "a reduced picture holds other colours\n");
            std::exit(2);
        }
        s += score(p.ref, out);
    }
    return s / double(photos.size());
}

// Pictures no setting was chosen on: smooth colour fields, ramps and a few edges, made from a
// fixed seed (--synthetic N).
QImage synthetic_picture(int seed)
{
    std::mt19937 rng(unsigned(seed) * 7919u + 17u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    QImage img(W * 4, H * 4, QImage::Format_RGB32);
    // A sum of a few random plane waves per channel, plus two discs with hard edges.
    struct Wave { double fx, fy, ph, amp; };
    std::array<std::array<Wave, 4>, 3> waves;
    for (auto &ch : waves)
        for (Wave &w : ch) w = {u(rng) * 0.05, u(rng) * 0.05, u(rng) * 6.283, 0.1 + 0.25 * u(rng)};
    const double base[3] = {u(rng), u(rng), u(rng)};
    struct Disc { double x, y, r; QRgb c; };
    Disc discs[2];
    for (Disc &d : discs)
        d = {u(rng) * img.width(), u(rng) * img.height(), 20 + u(rng) * 60,
             qRgb(int(u(rng) * 255), int(u(rng) * 255), int(u(rng) * 255))};
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            int c[3];
            for (int k = 0; k < 3; ++k) {
                double v = base[k] - 0.5;
                for (const Wave &w : waves[k]) v += w.amp * std::sin(w.fx * x + w.fy * y + w.ph);
                c[k] = std::clamp(int(std::lround((v + 0.5) * 255)), 0, 255);
            }
            QRgb p = qRgb(c[0], c[1], c[2]);
            for (const Disc &d : discs)
                if (std::hypot(x - d.x, y - d.y) < d.r) p = d.c;
            img.setPixel(x, y, p);
        }
    return img;
}

} // namespace

namespace {

using SaveFn = std::function<void(const QImage &, const QString &)>;

// --sweep: the tuning choices of the classic methods.
void blur_sweep(const std::vector<Photo> &photos)
{
        std::printf("## Tuning sweep (mean over the photos; diffusion = mean of the six diffusion methods)\n\n");
        std::printf("| space | distance | serpentine | error share | value limit | diffusion | nearest |\n|---|---|---|---|---|---|---|\n");
        for (WorkingSpace sp : {WorkingSpace::Gamma, WorkingSpace::Linear})
            for (ColorDistance d : {ColorDistance::Rgb, ColorDistance::Oklab, ColorDistance::Cielab})
                for (bool serp : {false, true})
                    for (float scale : {1.0f, 0.9f, 0.8f})
                        for (float limit : {-1.0f, 0.5f, 0.25f, 0.1f}) {
                            DitherTuning t;
                            t.space = t.pointSpace = sp;
                            t.distance = t.pointDistance = d;
                            t.serpentine = serp;
                            t.errorScale = scale;
                            t.valueLimit = limit;
                            double s = 0;
                            for (int m = 1; m <= 6; ++m) s += mean_score(photos, DitherMethod(m), t);
                            std::printf("| %s | %s | %s | %.1f | %s | %.3f | %.3f |\n",
                                        sp == WorkingSpace::Linear ? "linear" : "gamma",
                                        d == ColorDistance::Rgb ? "rgb" : d == ColorDistance::Oklab ? "oklab" : "cielab",
                                        serp ? "yes" : "no", scale,
                                        limit < 0 ? "none" : qPrintable(QString::number(limit)),
                                        s / 6, mean_score(photos, DitherMethod::Nearest, t));
                            std::fflush(stdout);
                        }
        std::printf("\n## Ordered dithering spread\n\n| space | distance | spread | ordered |\n|---|---|---|---|\n");
        for (WorkingSpace sp : {WorkingSpace::Gamma, WorkingSpace::Linear})
            for (ColorDistance d : {ColorDistance::Rgb, ColorDistance::Oklab, ColorDistance::Cielab})
                for (float spread : {0.1f, 0.15f, 0.2f, 0.25f, 0.35f, 0.5f}) {
                    DitherTuning t;
                    t.pointSpace = sp;
                    t.pointDistance = d;
                    t.orderedSpread = spread;
                    std::printf("| %s | %s | %.2f | %.3f |\n", sp == WorkingSpace::Linear ? "linear" : "gamma",
                                d == ColorDistance::Rgb ? "rgb" : d == ColorDistance::Oklab ? "oklab" : "cielab",
                                spread, mean_score(photos, DitherMethod::Ordered, t));
                }
        std::printf("\n");
}

// Every method and chafa per photo.
void blur_methods(const std::vector<Photo> &photos, bool noChafa, const SaveFn &save)
{
    QTemporaryDir tmp;
    // The program's settings, per photo and method, beside chafa.
    const QStringList chafaVariants[] = {{}, {QStringLiteral("--dither"), QStringLiteral("diffusion")},
                                         {QStringLiteral("-p"), QStringLiteral("off")},
                                         {QStringLiteral("-p"), QStringLiteral("off"), QStringLiteral("--dither"), QStringLiteral("diffusion")}};
    constexpr int kChafaVariants = 4;
    std::printf("## Mean CIEDE2000 after blur (lower is better), program settings\n\n| photo |");
    for (const DitherMethodInfo &m : kDitherMethods) std::printf(" %s |", m.cliName);
    std::printf(" chafa | chafa diffusion | chafa -p off | chafa -p off diffusion |\n|---|");
    for (int i = 0; i < kDitherMethodCount + kChafaVariants; ++i) std::printf("---|");
    std::printf("\n");
    std::vector<double> total(kDitherMethodCount + kChafaVariants, 0.0);
    std::vector<int> counted(kDitherMethodCount + kChafaVariants, 0);
    for (const Photo &p : photos) {
        std::printf("| %s |", qPrintable(p.name));
        for (int m = 0; m < kDitherMethodCount; ++m) {
            const QImage out = reduce_to_console(p.scaled, DitherMethod(m));
            save(out, p.name + QLatin1Char('-') + QLatin1String(kDitherMethods[m].cliName));
            const double s = score(p.ref, out);
            total[m] += s;
            ++counted[m];
            std::printf(" %.2f |", s);
        }
        const QString png = tmp.filePath(p.name + QStringLiteral(".png"));
        p.scaled.save(png);
        save(p.scaled, p.name + QStringLiteral("-source"));
        for (int v = 0; v < kChafaVariants; ++v) {
            const QImage c = noChafa ? QImage() : chafa_pixels(png, chafaVariants[v]);
            if (c.isNull()) {
                std::printf(" - |");
                continue;
            }
            save(c, p.name + QStringLiteral("-chafa%1").arg(v));
            const double s = score(p.ref, c);
            total[kDitherMethodCount + v] += s;
            ++counted[kDitherMethodCount + v];
            std::printf(" %.2f |", s);
        }
        std::printf("\n");
    }
    std::printf("| **mean** |");
    for (size_t i = 0; i < total.size(); ++i)
        std::printf(counted[i] ? " **%.2f** |" : " - |", counted[i] ? total[i] / counted[i] : 0.0);
    std::printf("\n");
}

// Every method through the ans23 file, free and paired.
void blur_ans23(const std::vector<Photo> &photos)
{
    // What a paired (23-line) export shows: each method free and paired-aware, with the cells the
    // export downgrades.
    std::printf("\n## Through the ans23 file: every method free and with paired cells\n\n"
                "| method | 78 x 46 | ans23 | downgraded cells | ans23, paired | downgraded cells |\n|---|---|---|---|---|---|\n");
    for (int m = 0; m < kDitherMethodCount; ++m) {
        double direct = 0, free = 0, paired = 0;
        int freeDown = 0, pairedDown = 0;
        for (const Photo &p : photos) {
            const QImage f = reduce_to_console(p.scaled, DitherMethod(m));
            const QImage pa = reduce_to_console(p.scaled, DitherMethod(m), 0, 0, CellPairing::Paired);
            int d1 = 0, d2 = 0;
            direct += score(p.ref, f);
            free += score(p.ref, through_ans23(f, &d1));
            paired += score(p.ref, through_ans23(pa, &d2));
            freeDown += d1;
            pairedDown += d2;
        }
        const double k = double(photos.size());
        std::printf("| %s | %.2f | %.2f | %d | %.2f | %d |\n", kDitherMethods[m].cliName, direct / k, free / k, freeDown, paired / k, pairedDown);
        std::fflush(stdout);
    }
}

// Floyd-Steinberg and Best per picture.
void blur_per_picture(const std::vector<Photo> &photos, const SaveFn &save)
{
    // Per picture: Floyd-Steinberg as it is today beside the paired-aware methods, and the time
    // Best takes (the fastest of five runs).
    std::printf("\n## Per picture through the ans23 file\n\n"
                "| picture | floyd | downgraded | floyd paired | best paired | downgraded | best ms |\n|---|---|---|---|---|---|---|\n");
    double sum[3] = {}, worstMs = 0;
    int down[2] = {};
    for (const Photo &p : photos) {
        int d0 = 0, d1 = 0;
        const double fs = score(p.ref, through_ans23(reduce_to_console(p.scaled, DitherMethod::FloydSteinberg), &d0));
        const double fsp = score(p.ref, through_ans23(reduce_to_console(p.scaled, DitherMethod::FloydSteinberg, 0, 0, CellPairing::Paired)));
        QImage best;
        double ms = 1e9;
        for (int r = 0; r < 5; ++r) {
            QElapsedTimer timer;
            timer.start();
            best = reduce_to_console(p.scaled, DitherMethod::Best, 0, 0, CellPairing::Paired);
            ms = std::min(ms, timer.nsecsElapsed() / 1e6);
        }
        save(best, p.name + QStringLiteral("-best-paired"));
        const double bp = score(p.ref, through_ans23(best, &d1));
        sum[0] += fs;
        sum[1] += fsp;
        sum[2] += bp;
        down[0] += d0;
        down[1] += d1;
        worstMs = std::max(worstMs, ms);
        std::printf("| %s | %.2f | %d | %.2f | %.2f | %d | %.1f |\n", qPrintable(p.name), fs, d0, fsp, bp, d1, ms);
        std::fflush(stdout);
    }
    const double k = double(photos.size());
    std::printf("| **mean** | **%.2f** | **%d** | **%.2f** | **%.2f** | **%d** | (slowest %.1f) |\n", sum[0] / k, down[0],
                sum[1] / k, sum[2] / k, down[1], worstMs);
}

} // namespace

// The former score: CIEDE2000 after a Gaussian blur of sigma 1 (--blur).
namespace { std::vector<Photo> load_photos(const QStringList &files, int synthetic); }

static int blur_report(QStringList files)
{
    const bool sweep = files.removeAll(QStringLiteral("--sweep")) > 0;
    gBlurLinear = files.removeAll(QStringLiteral("--gamma-blur")) == 0;
    QString dump;   // --dump DIR: every result as an 8x enlarged PNG, for looking at
    if (const qsizetype i = files.indexOf(QStringLiteral("--dump")); i >= 0 && i + 1 < files.size()) {
        dump = files[i + 1];
        files.remove(i, 2);
    }
    const SaveFn save = [&](const QImage &img, const QString &name) {
        if (!dump.isEmpty()) img.scaled(img.width() * 8, img.height() * 8).save(dump + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    int synthetic = 0;   // --synthetic N: N made-up pictures instead of (or beside) the photos
    if (const qsizetype i = files.indexOf(QStringLiteral("--synthetic")); i >= 0 && i + 1 < files.size()) {
        synthetic = files[i + 1].toInt();
        files.remove(i, 2);
    }
    const bool noChafa = files.removeAll(QStringLiteral("--no-chafa")) > 0;
    if (files.isEmpty() && synthetic <= 0) {
        std::fprintf(stderr, "usage: dither_quality [--sweep] [--gamma-blur] [--no-chafa] [--synthetic N] [--dump DIR] PHOTO...\n");
        return 1;
    }
    std::vector<Photo> photos = load_photos(files, synthetic);
    for (Photo &p : photos) p.ref = blurred_lab(p.scaled);
    if (photos.empty()) return 1;

    if (sweep) blur_sweep(photos);
    blur_methods(photos, noChafa, save);
    blur_ans23(photos);
    blur_per_picture(photos, save);
    return 0;
}

// ---- S-CIELAB through the ans23 file --------------------------------------------------------

namespace {

// The settings every method runs with; the --best-... options change Best's, for comparing
// them, and --palette the display palette they aim at and are judged in.
DitherTuning gTuning;

// A result as the display palette shows it.
QImage shown(const QImage &reduced)
{
    return shown_image(reduced, gTuning.palette);
}

constexpr double kDistances[3] = {5, 10, 20};   // canvas pixels per degree

// img2txt's ASCII art of `png` (78 x 23 cells), each cell drawn as two pixels: the upper and
// lower half of its glyph in the console font, foreground and background mixed in light by
// the share of ink.
QImage img2txt_pixels(const QString &png)
{
    QProcess p;
    p.start(QStringLiteral("img2txt"), {QStringLiteral("-W"), QString::number(W), QStringLiteral("-H"), QString::number(H / 2),
                                        QStringLiteral("-f"), QStringLiteral("ansi"), QStringLiteral("-d"), QStringLiteral("fstein"), png});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    const QByteArray text = p.readAllStandardOutput();
    const console::Font &font = console::Font::system();
    const auto &lin = linear_of_srgb8();
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Qt::black);
    int fg = 7, bg = 0, row = 0, col = 0;
    bool bold = false, blink = false;
    auto mix = [&](QRgb f, QRgb b, double ink) {
        auto m = [&](int u, int v) { return srgb8_of_linear(float(ink * lin[size_t(u)] + (1 - ink) * lin[size_t(v)])); };
        return qRgb(m(qRed(f), qRed(b)), m(qGreen(f), qGreen(b)), m(qBlue(f), qBlue(b)));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            qsizetype j = i + 2;
            while (j < text.size() && !std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
            for (const QByteArray &s : text.mid(i + 2, j - i - 2).split(';')) {
                const int v = s.toInt();
                if (v == 0) { fg = 7; bg = 0; bold = blink = false; }
                else if (v == 1) bold = true;
                else if (v == 5) blink = true;
                else if (v >= 30 && v <= 37) fg = console_of_ansi(v - 30, false);
                else if (v >= 40 && v <= 47) bg = console_of_ansi(v - 40, false);
            }
            i = j;
            continue;
        }
        if (c == '\n') { ++row; col = 0; continue; }
        if (c == '\r') continue;
        const auto &g = font.glyph(c);
        int upper = 0, lower = 0;
        for (int r = 0; r < 16; ++r) (r < 8 ? upper : lower) += std::popcount(unsigned(g[size_t(r)]));
        const QRgb f = display_rgb(fg | (bold ? 8 : 0), gTuning.palette), b = display_rgb(bg | (blink ? 8 : 0), gTuning.palette);
        if (row < H / 2 && col < W) {
            img.setPixel(col, row * 2, mix(f, b, upper / 64.0));
            img.setPixel(col, row * 2 + 1, mix(f, b, lower / 64.0));
        }
        ++col;
    }
    return row >= H / 2 - 1 ? img : QImage();
}

// One column of the report: a method of ours (paired, through the ans23 file) or a peer.
struct Column {
    QString name;
    std::function<QImage(const Photo &, const QString &png)> render;
};

std::vector<Column> report_columns(bool peers)
{
    std::vector<Column> cols;
    for (int m = 0; m < kDitherMethodCount; ++m)
        cols.push_back({QLatin1String(kDitherMethods[m].cliName), [m](const Photo &p, const QString &) {
                            return through_ans23(reduce_to_console(p.scaled, DitherMethod(m), 0, 0, CellPairing::Paired, gTuning));
                        }});
    cols.push_back({QStringLiteral("floyd free"), [](const Photo &p, const QString &) {
                        DitherTuning t;
                        t.palette = gTuning.palette;
                        return through_ans23(reduce_to_console(p.scaled, DitherMethod::FloydSteinberg, 0, 0, CellPairing::Free, t));
                    }});
    if (gTuning.palette != DisplayPaletteId::Windows)
        for (DitherMethod m : {DitherMethod::FloydSteinberg, DitherMethod::Best})
            cols.push_back({QStringLiteral("%1 aimed at windows").arg(QLatin1String(kDitherMethods[int(m)].cliName)),
                            [m](const Photo &p, const QString &) {
                                DitherTuning t = gTuning;
                                t.palette = DisplayPaletteId::Windows;
                                return through_ans23(reduce_to_console(p.scaled, m, 0, 0, CellPairing::Paired, t));
                            }});
    if (!peers) return cols;
    cols.push_back({QStringLiteral("chafa"), [](const Photo &, const QString &png) { return chafa_pixels(png, {}); }});
    cols.push_back({QStringLiteral("chafa diffusion"), [](const Photo &, const QString &png) {
                        return chafa_pixels(png, {QStringLiteral("--dither"), QStringLiteral("diffusion")});
                    }});
    cols.push_back({QStringLiteral("img2txt"), [](const Photo &, const QString &png) { return img2txt_pixels(png); }});
    return cols;
}

// scores[photo][column][distance]; NaN where a peer is missing.
using Scores = std::vector<std::vector<std::array<double, 3>>>;

Scores score_all(const std::vector<Photo> &photos, const std::vector<Column> &cols)
{
    QTemporaryDir tmp;
    Scores s(photos.size(), std::vector<std::array<double, 3>>(cols.size()));
    for (size_t i = 0; i < photos.size(); ++i) {
        const QString png = tmp.filePath(QStringLiteral("%1.png").arg(i));
        photos[i].scaled.save(png);
        std::vector<ScielabMeasure> measures;
        for (double d : kDistances) measures.emplace_back(photos[i].scaled, d);
        for (size_t c = 0; c < cols.size(); ++c) {
            const QImage out = cols[c].render(photos[i], png);
            const QImage seen = shown(out);
            for (size_t d = 0; d < 3; ++d) s[i][c][d] = out.isNull() ? NAN : measures[d].difference(seen);
        }
        std::fprintf(stderr, "scored %s\n", qPrintable(photos[i].name));
    }
    return s;
}

double mean_of(const Scores &s, size_t col, size_t d, size_t from, size_t to)
{
    double sum = 0;
    int n = 0;
    for (size_t i = from; i < to; ++i)
        if (!std::isnan(s[i][col][d])) { sum += s[i][col][d]; ++n; }
    return n ? sum / n : NAN;
}

void print_means(const Scores &s, const std::vector<Column> &cols)
{
    std::printf("| method | 5 | 10 | 20 |\n|---|---:|---:|---:|\n");
    for (size_t c = 0; c < cols.size(); ++c)
        std::printf("| %s | %.2f | %.2f | %.2f |\n", qPrintable(cols[c].name), mean_of(s, c, 0, 0, s.size()),
                    mean_of(s, c, 1, 0, s.size()), mean_of(s, c, 2, 0, s.size()));
}

// Best beside Floyd-Steinberg per picture at the three distances and beside the best of
// Floyd-Steinberg, Stucki and Burkes at 5, the pictures where Best is more than 3 % worse than
// that at 5, and both halves of the set (in the order given) on their own. `full` is false when
// only Floyd-Steinberg and Best were run.
void print_best_vs_floyd(const std::vector<Photo> &photos, const Scores &s, bool full = true)
{
    const size_t floyd = size_t(DitherMethod::FloydSteinberg), best = size_t(DitherMethod::Best);
    std::printf("\n| picture | floyd 5 | best 5 | ratio | best of f/s/b 5 | ratio | floyd 10 | best 10 | floyd 20 | best 20 |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    int worse = 0;
    for (size_t i = 0; i < photos.size(); ++i) {
        double classic = s[i][floyd][0];
        if (full) classic = std::min({classic, s[i][size_t(DitherMethod::Stucki)][0], s[i][size_t(DitherMethod::Burkes)][0]});
        const double r = s[i][best][0] / s[i][floyd][0], rc = s[i][best][0] / classic;
        worse += rc > 1.03;
        std::printf("| %s | %.2f | %.2f | %.3f | %.2f | %.3f | %.2f | %.2f | %.2f | %.2f |\n", qPrintable(photos[i].name),
                    s[i][floyd][0], s[i][best][0], r, classic, rc, s[i][floyd][1], s[i][best][1], s[i][floyd][2], s[i][best][2]);
    }
    std::printf("\nBest more than 3 %% worse than the best of %s at 5: %d of %zu\n\n",
                full ? "Floyd-Steinberg, Stucki and Burkes" : "Floyd-Steinberg", worse, photos.size());
    std::printf("| set | best / floyd at 5 | at 10 | at 20 |\n|---|---:|---:|---:|\n");
    const size_t half = photos.size() / 2;
    const std::pair<size_t, size_t> parts[] = {{0, photos.size()}, {0, half}, {half, photos.size()}};
    const char *names[] = {"all", "first half", "second half"};
    for (int k = 0; k < 3; ++k) {
        std::printf("| %s |", names[k]);
        for (size_t d = 0; d < 3; ++d)
            std::printf(" %.3f |", mean_of(s, best, d, parts[k].first, parts[k].second) / mean_of(s, floyd, d, parts[k].first, parts[k].second));
        std::printf("\n");
    }
}

// Best on an 80 x 48 canvas (the picture scaled to it), paired: the processor time and the wall
// time, each the least of three runs, and the downgraded cells of the 78 x 46 result.
void print_speed(const std::vector<Photo> &photos)
{
    double worstCpu = 0, sumCpu = 0, worstWall = 0, sumWall = 0;
    int downgrades = 0;
    for (const Photo &p : photos) {
        const QImage canvas = p.scaled.scaled(80, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double cpu = 1e9, wall = 1e9;
        for (int r = 0; r < 3; ++r) {
            QElapsedTimer timer;
            timer.start();
            const std::clock_t c0 = std::clock();
            const QImage out = reduce_to_console(canvas, DitherMethod::Best, 0, 0, CellPairing::Paired, gTuning);
            cpu = std::min(cpu, double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC);
            wall = std::min(wall, timer.nsecsElapsed() / 1e6);
        }
        worstCpu = std::max(worstCpu, cpu);
        sumCpu += cpu;
        worstWall = std::max(worstWall, wall);
        sumWall += wall;
        downgrades += paired_conflicts(reduce_to_console(p.scaled, DitherMethod::Best, 0, 0, CellPairing::Paired, gTuning));
    }
    const double n = double(photos.size());
    std::printf("\nBest, paired, 80 x 48 (least of 3 runs each): processor time mean %.1f ms, slowest %.1f ms; "
                "wall time mean %.1f ms, slowest %.1f ms; downgraded cells over all pictures: %d\n",
                sumCpu / n, worstCpu, sumWall / n, worstWall, downgrades);
}

// The contact sheet: per picture a row original | Floyd-Steinberg | Best (both paired, through
// the ans23 file), each pixel a `zoom` x `zoom` square; one sheet per picture and one of all.
void write_sheets(const std::vector<Photo> &photos, const QString &dir)
{
    constexpr int gap = 8;
    auto row_of = [](const Photo &p, int zoom) {
        const QImage parts[3] = {p.scaled, shown(through_ans23(reduce_to_console(p.scaled, DitherMethod::FloydSteinberg, 0, 0, CellPairing::Paired, gTuning))),
                                 shown(through_ans23(reduce_to_console(p.scaled, DitherMethod::Best, 0, 0, CellPairing::Paired, gTuning)))};
        QImage row(3 * W * zoom + 2 * gap, H * zoom, QImage::Format_RGB32);
        row.fill(Qt::white);
        QPainter painter(&row);
        for (int k = 0; k < 3; ++k) painter.drawImage(k * (W * zoom + gap), 0, parts[k].scaled(W * zoom, H * zoom));
        return row;
    };
    QImage all(3 * W * 4 + 2 * gap, int(photos.size()) * (H * 4 + gap), QImage::Format_RGB32);
    all.fill(Qt::white);
    QPainter painter(&all);
    for (size_t i = 0; i < photos.size(); ++i) {
        row_of(photos[i], 8).save(dir + QLatin1Char('/') + photos[i].name + QStringLiteral(".png"));
        painter.drawImage(0, int(i) * (H * 4 + gap), row_of(photos[i], 4));
    }
    all.save(dir + QStringLiteral("/all.png"));
}

std::vector<Photo> load_photos(const QStringList &files, int synthetic)
{
    std::vector<Photo> photos;
    for (const QString &f : files) {
        QImage img(f);
        if (img.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(f));
            continue;
        }
        QImage flat(img.size(), QImage::Format_RGB32);
        flat.fill(Qt::black);
        QPainter(&flat).drawImage(0, 0, img);
        photos.push_back({QFileInfo(f).completeBaseName(),
                          flat.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32), {}});
    }
    for (int i = 0; i < synthetic; ++i)
        photos.push_back({QStringLiteral("synthetic-%1").arg(i),
                          synthetic_picture(i).scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), {}});
    return photos;
}

// The value after `flag` in `args` (removed with it), or `fallback`.
QString take_option(QStringList &args, const QString &flag, const QString &fallback = {})
{
    const qsizetype i = args.indexOf(flag);
    if (i < 0 || i + 1 >= args.size()) return fallback;
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

// Best's settings that the command line may change, each with its option.
struct TuningOption {
    const char *flag;
    std::variant<float DitherTuning::*, int DitherTuning::*> member;
};
const TuningOption kTuningOptions[] = {
    {"--best-ppd", &DitherTuning::bestPixelsPerDegree},
    {"--best-sweeps", &DitherTuning::bestSweeps},
    {"--best-start", &DitherTuning::bestStart},
    {"--best-busy-start", &DitherTuning::bestBusyStart},
    {"--best-far-weight", &DitherTuning::bestFarWeight},
    {"--best-second-ppd", &DitherTuning::bestSecondPixelsPerDegree},
    {"--best-second-weight", &DitherTuning::bestSecondWeight},
    {"--best-second-luminance-only", &DitherTuning::bestSecondLuminanceOnly},
    {"--best-far-ppd", &DitherTuning::bestFarPixelsPerDegree},
    {"--best-chord", &DitherTuning::bestChord},
    {"--best-mean-weight", &DitherTuning::bestMeanWeight},
    {"--best-mean-chord", &DitherTuning::bestMeanChord},
    {"--best-mean-spread", &DitherTuning::bestMeanSpread},
    {"--best-form-midpoint", &DitherTuning::bestFormMidpoint},
    {"--best-linear-above", &DitherTuning::bestLinearAbove},
    {"--best-others-linear-above", &DitherTuning::bestOthersLinearAbove},
    {"--best-foreign-chroma", &DitherTuning::bestForeignChroma},
    {"--best-foreign-lightness", &DitherTuning::bestForeignLightness},
    {"--best-local", &DitherTuning::bestLocalRadius},
    {"--best-busy-any", &DitherTuning::bestBusyAnyColour},
    {"--best-smooth-difference", &DitherTuning::bestSmoothDifference},
    {"--best-clump-radius", &DitherTuning::bestClumpRadius},
    {"--edge-margin", &DitherTuning::edgeMargin},        // 0: diffusion starts at the edges
    {"--best-edge-margin", &DitherTuning::bestEdgeMargin},
};

// Sets gTuning from the options of kTuningOptions found in `args` (removed from it).
void take_tuning(QStringList &args)
{
    for (const TuningOption &o : kTuningOptions) {
        const QString flag = QString::fromLatin1(o.flag);
        if (const auto *f = std::get_if<float DitherTuning::*>(&o.member))
            gTuning.*(*f) = take_option(args, flag, QString::number(gTuning.*(*f))).toFloat();
        else if (const auto *n = std::get_if<int DitherTuning::*>(&o.member))
            gTuning.*(*n) = take_option(args, flag, QString::number(gTuning.*(*n))).toInt();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.removeAll(QStringLiteral("--blur")) > 0) return blur_report(args);
    const QString sheets = take_option(args, QStringLiteral("--sheet"));
    const QString palette = take_option(args, QStringLiteral("--palette"), QStringLiteral("windows"));
    if (const auto id = display_palette_named(palette)) {
        gTuning.palette = *id;
    } else {
        std::fprintf(stderr, "unknown palette %s\n", qPrintable(palette));
        return 1;
    }
    std::printf("Shown in, and aimed at: %s\n\n", display_palette(gTuning.palette).caption);
    const int synthetic = take_option(args, QStringLiteral("--synthetic"), QStringLiteral("0")).toInt();
    const bool peers = args.removeAll(QStringLiteral("--no-peers")) == 0;
    const bool onlyBest = args.removeAll(QStringLiteral("--best-only")) > 0;
    take_tuning(args);

    const std::vector<Photo> photos = load_photos(args, synthetic);
    if (photos.empty()) {
        std::fprintf(stderr, "usage: dither_quality [--blur ...] [--no-peers] [--best-only] [--synthetic N] [--sheet DIR] PHOTO...\n");
        return 1;
    }
    std::vector<Column> cols = report_columns(peers && !onlyBest);
    if (onlyBest) cols = {cols[size_t(DitherMethod::FloydSteinberg)], cols[size_t(DitherMethod::Best)]};
    const Scores s = score_all(photos, cols);
    if (!onlyBest) {
        std::printf("## Mean S-CIELAB CIEDE2000 through the ans23 file (pixels per degree; lower is better)\n\n");
        print_means(s, cols);
        // Aiming at the palette against aiming at the Windows colours, both shown in it.
        for (size_t c = 0; c < cols.size(); ++c)
            if (cols[c].name == QLatin1String("best aimed at windows")) {
                const size_t best = size_t(DitherMethod::Best);
                std::printf("\nbest / best aimed at windows: %.3f at 5, %.3f at 10, %.3f at 20\n",
                            mean_of(s, best, 0, 0, s.size()) / mean_of(s, c, 0, 0, s.size()),
                            mean_of(s, best, 1, 0, s.size()) / mean_of(s, c, 1, 0, s.size()),
                            mean_of(s, best, 2, 0, s.size()) / mean_of(s, c, 2, 0, s.size()));
            }
        print_best_vs_floyd(photos, s);
    } else {
        Scores full(s.size(), std::vector<std::array<double, 3>>(kDitherMethodCount));
        for (size_t i = 0; i < s.size(); ++i) {
            full[i][size_t(DitherMethod::FloydSteinberg)] = s[i][0];
            full[i][size_t(DitherMethod::Best)] = s[i][1];
        }
        print_best_vs_floyd(photos, full, false);
    }
    print_speed(photos);
    if (!sheets.isEmpty()) write_sheets(photos, sheets);
    return 0;
}
