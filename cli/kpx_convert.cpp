// SPDX-License-Identifier: MIT
// kpx-convert: the program's exports from the command line, for batch work and scripts.
#include "core/canvas/canvas.h"
#include "core/console/loaders.h"
#include "core/export/colorcheck.h"
#include "core/export/savefile.h"
#include "core/export/writers.h"
#include "core/help/version.h"
#include "core/imaging/dither.h"
#include "core/imaging/pictureloader.h"
#include "core/report/messages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kpx;

namespace {

enum Exit { ExitOk = 0, ExitUsage = 1, ExitInput = 2, ExitInvalidColor = 3, ExitWrite = 4 };

// The --dither names, in DitherType order.
const QStringList kDitherNames = [] {
    QStringList names;
    for (const DitherMethodInfo &m : kDitherMethods) names += QString::fromLatin1(m.cliName);
    return names;
}();

// The --palette names, in palette table order.
const QStringList kPaletteNames = [] {
    QStringList names;
    for (const DisplayPalette &p : kDisplayPalettes) names += QString::fromLatin1(p.name);
    return names;
}();

// What the command line asks for.
struct Request {
    QString format;
    bool check = false;
    int background = 0;
    bool fit = false;
    bool reduce = false;
    int method = int(DitherMethod::Nearest);
    int brightness = 0, contrast = 0;
    DisplayPaletteId palette = kDefaultDisplayPalette;
    std::optional<bool> paired;   // unset: on for the paired formats and --check
    QString outDir;               // batch: every INPUT to DIR/<name><extension>
    bool sauce = false;           // a SAUCE record on the .ANS and .PCB exports
    std::optional<QString> title, author, group;   // its texts, over those of the input's record
    QStringList positional;
};

// A whole number in [low, high] or an error message.
QString read_number(const QString &name, const QString &value, int low, int high, int &out)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < low || n > high)
        return QStringLiteral("%1 must be %2 to %3, not \"%4\"").arg(name).arg(low).arg(high).arg(value);
    out = n;
    return {};
}

// One option: its names, the name of its value (empty for a switch), its help text (the lines
// after the first are indented by the help page) and what it does to the request; apply returns
// an error message, empty when the value is good.
struct OptionRow {
    QStringList names;
    QString valueName;
    const char *help;
    std::function<QString(Request &, const QString &)> apply;
};

const std::vector<OptionRow> &option_table()
{
    static const std::vector<OptionRow> rows = {
        {{QStringLiteral("format")}, QStringLiteral("FORMAT"),
         "the console screen to write:\n"
         "  ans46  ANSI, one pixel per cell (46 lines of full blocks)\n"
         "  ans23  ANSI, two pixels per cell (23 lines of half blocks)\n"
         "  pcb23  PCBoard @X codes, two pixels per cell\n"
         "  bas23  Visual Basic for DOS subroutine, two pixels per cell\n"
         "  pcb46  PCBoard @X codes, one pixel per cell\n"
         "  bas46  Visual Basic for DOS subroutine, one pixel per cell\n"
         "  ice23  ANSI with iCE colours, two pixels per cell: any of the 16 colours\n"
         "         as background (blink selects the bright ones), so no cell is\n"
         "         downgraded; always ends with a SAUCE record that says so\n"
         "  utf8   for a UTF-8 terminal: 23 lines of half blocks (U+2580, U+2584,\n"
         "         U+2588) with colour codes, bright backgrounds and no downgrade;\n"
         "         every line ends with ESC[0m (not an export of the program)",
         [](Request &r, const QString &v) { r.format = v; return QString(); }},
        {{QStringLiteral("check")}, {},
         "report whether the picture needs colour reduction and how many\n"
         "paired cells would lose brightness; writes nothing. Prints:\n"
         "  reduction_needed=yes|no\n"
         "  first_invalid=X,Y        (only when reduction is needed)\n"
         "  paired_downgrades=N      (cells before the first invalid pixel)",
         [](Request &r, const QString &) { r.check = true; return QString(); }},
        {{QStringLiteral("background")}, QStringLiteral("N"),
         "background colour, console colour 0-15 (default 0, black)",
         [](Request &r, const QString &v) {
             bool ok = false;
             r.background = v.toInt(&ok);
             return ok && r.background >= 0 && r.background <= 15
                 ? QString()
                 : QStringLiteral("--background must be a console colour 0-15, not \"%1\"").arg(v);
         }},
        {{QStringLiteral("dither")}, QStringLiteral("METHOD"),
         "reduce the canvas to the 16 console colours first, as Edit > Resample\n"
         "does: none (nearest colour), floyd (Floyd-Steinberg), stucki,\n"
         "burkes, sierra, stevenson (Stevenson-Arce), jarvis\n"
         "(Jarvis-Judice-Ninke), ordered (8 x 8 Bayer matrix) or best\n"
         "(Floyd-Steinberg refined until the blurred picture is closest; slow)",
         [](Request &r, const QString &v) {
             r.method = int(kDitherNames.indexOf(v));
             r.reduce = true;
             return r.method >= 0 ? QString()
                                  : QStringLiteral("unknown dither method \"%1\" (%2)").arg(v, kDitherNames.join(QStringLiteral(", ")));
         }},
        {{QStringLiteral("palette")}, QStringLiteral("NAME"),
         "the colours the screen will be shown in, which the reduction matches:\n"
         "windows (the Windows console, the default), vga (DOS, BBS viewers,\n"
         "ansilove, the Linux console), xterm or windows-terminal (its default\n"
         "scheme); the file holds the same console colours whichever is chosen",
         [](Request &r, const QString &v) {
             const auto id = display_palette_named(v);
             if (id) r.palette = *id;
             return id ? QString()
                       : QStringLiteral("unknown palette \"%1\" (%2)").arg(v, kPaletteNames.join(QStringLiteral(", ")));
         }},
        {{QStringLiteral("brightness")}, QStringLiteral("N"),
         "-1000 (black) to 1000 (white), 0 changes nothing; implies a reduction",
         [](Request &r, const QString &v) {
             r.reduce = true;
             return read_number(QStringLiteral("--brightness"), v, -1000, 1000, r.brightness);
         }},
        {{QStringLiteral("contrast")}, QStringLiteral("N"),
         "-1000 (flat grey) to 1000 (two levels per channel), 0 changes nothing;\n"
         "applied before the brightness; implies a reduction\n"
         "(--brightness or --contrast without --dither reduce with \"none\")",
         [](Request &r, const QString &v) {
             r.reduce = true;
             return read_number(QStringLiteral("--contrast"), v, -1000, 1000, r.contrast);
         }},
        {{QStringLiteral("paired")}, {},
         "reduce with paired cells: the lower pixel of each cell of two stacked\n"
         "pixels takes only colours the cell can show beside the upper one, so a\n"
         "paired export has no downgraded cells. On by itself for ans23, pcb23,\n"
         "bas23 and --check",
         [](Request &r, const QString &) { r.paired = true; return QString(); }},
        {{QStringLiteral("no-paired")}, {},
         "reduce every pixel freely, even for a paired format",
         [](Request &r, const QString &) { r.paired = false; return QString(); }},
        {{QStringLiteral("out-dir")}, QStringLiteral("DIR"),
         "convert every INPUT (one or more, no OUTPUT) to DIR/NAME.EXT, NAME the\n"
         "input's name without its extension, EXT the format's (.ANS, .PCB, .BAS,\n"
         ".TXT for utf8); several at once. A failure is reported on its own line\n"
         "and the others go on; the exit status is the highest of them",
         [](Request &r, const QString &v) {
             r.outDir = v;
             return v.isEmpty() ? QStringLiteral("--out-dir needs a folder") : QString();
         }},
        {{QStringLiteral("sauce")}, {},
         "end an .ANS or .PCB export with a SAUCE record (title, author, group,\n"
         "date, size, width, lines, font) as art viewers and editors read it;\n"
         "an INPUT screen that has one passes it on by itself. BASIC gets none",
         [](Request &r, const QString &) { r.sauce = true; return QString(); }},
        {{QStringLiteral("title")}, QStringLiteral("TEXT"),
         "the SAUCE record's title (35 characters kept); implies --sauce",
         [](Request &r, const QString &v) { r.title = v; r.sauce = true; return QString(); }},
        {{QStringLiteral("author")}, QStringLiteral("TEXT"),
         "the SAUCE record's author (20 characters kept); implies --sauce",
         [](Request &r, const QString &v) { r.author = v; r.sauce = true; return QString(); }},
        {{QStringLiteral("group")}, QStringLiteral("TEXT"),
         "the SAUCE record's group (20 characters kept); implies --sauce",
         [](Request &r, const QString &v) { r.group = v; r.sauce = true; return QString(); }},
        {{QStringLiteral("fit")}, {},
         "shrink a picture larger than the 80 x 48 canvas to fit the exported\n"
         "78 x 46 pixels, keeping its proportions (averaged in linear light), and\n"
         "centre it there, as the program's \"Fit to canvas\" does; metafiles and\n"
         "SVG are drawn at that size (a photo in one command: --fit --dither floyd)",
         [](Request &r, const QString &) { r.fit = true; return QString(); }},
        {{QStringLiteral("h"), QStringLiteral("help")}, {}, "show this help", nullptr},
        {{QStringLiteral("v"), QStringLiteral("version")}, {}, "show the version", nullptr},
    };
    return rows;
}

// The help page, built from the option table.
QString help_text()
{
    QString text = QStringLiteral(
        "Usage: kpx-convert --format FORMAT [OPTIONS] INPUT OUTPUT\n"
        "       kpx-convert --format FORMAT [OPTIONS] --out-dir DIR INPUT...\n"
        "       kpx-convert --check [OPTIONS] INPUT\n"
        "\n"
        "Turns a picture into a text-mode console screen, byte for byte as KPX exports it.\n"
        "INPUT is a picture file (BMP, ICO, WMF, PNG, GIF, JPEG, ...). It is placed on the 80 x 48\n"
        "canvas at its natural size from the top-left corner and cut at 80 x 48; the rest of the\n"
        "canvas shows the background colour. The exports read columns 0-77 and rows 0-45.\n"
        "INPUT may also be a console screen (.ANS, .PCB, .BAS): its first 78 columns become the\n"
        "picture, as the program opens it; an export read back gives the same file again.\n"
        "OUTPUT - writes to standard output, the same bytes as the file.\n"
        "The .ANS, .PCB and .BAS formats are code page 437; in a UTF-8 terminal:\n"
        "  kpx-convert --format ans23 photo.jpg - | iconv -f CP437 -t UTF-8\n"
        "or see the picture straight away:\n"
        "  kpx-convert --fit --dither floyd --format utf8 photo.jpg -\n"
        "\n"
        "Options:\n");
    constexpr int column = 20;
    for (const OptionRow &row : option_table()) {
        QStringList names;
        for (const QString &n : row.names) names += (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString head = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!row.valueName.isEmpty()) head += QLatin1Char(' ') + row.valueName;
        const QStringList lines = QString::fromUtf8(row.help).split(QLatin1Char('\n'));
        text += head.leftJustified(column - 2) + QStringLiteral("  ") + lines.first() + QLatin1Char('\n');
        for (const QString &line : lines.mid(1)) text += QString(column, QLatin1Char(' ')) + line + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "\n"
        "Exit status:\n"
        "  0  done (for --check: every exported pixel is a console colour)\n"
        "  1  bad command line, or OUTPUT is the same file as INPUT (also through a link)\n"
        "  2  INPUT cannot be read as a picture\n"
        "  3  a pixel is not one of the 16 console colours: ans23, ice23, pcb23 and utf8 stop there and write\n"
        "     nothing (\"Invalid Color.\"; an existing OUTPUT stays as it was); --check: reduction needed\n"
        "  4  OUTPUT cannot be written (an existing file stays as it was)\n"
        "With --out-dir, the highest status of all the inputs.\n");
    return text;
}

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "kpx-convert: %s\n", qPrintable(message));
    return code;
}

// Parses the command line into `request`; returns an exit status when the run ends here
// (help shown or a bad command line), nothing when it goes on.
std::optional<int> parse(const QStringList &arguments, Request &request)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionRow &row : option_table())
        parser.addOption(QCommandLineOption(row.names, QString(), row.valueName));
    if (!parser.parse(arguments))
        return fail(ExitUsage, parser.errorText() + QStringLiteral(" (try --help)"));
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(help_text()), stdout);
        return ExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::fprintf(stdout, "kpx-convert %s\n", qPrintable(version_number()));
        return ExitOk;
    }
    for (const OptionRow &row : option_table()) {
        if (!row.apply || !parser.isSet(row.names.first())) continue;
        const QStringList values = row.valueName.isEmpty() ? QStringList{QString()} : parser.values(row.names.first());
        for (const QString &value : values)
            if (const QString error = row.apply(request, value); !error.isEmpty()) return fail(ExitUsage, error);
    }
    request.positional = parser.positionalArguments();
    return std::nullopt;
}

// What kpx-convert writes: one of the program's exports, or the utf8 screen for a terminal,
// which the program's Export menu does not have.
struct Target {
    const ExportFormatInfo *info = nullptr;   // nullptr: utf8 (or --check)
    bool paired() const { return info && info->pairedReduction; }   // utf8 and ice23 have no downgrade to avoid
    bool reportsDowngrades() const { return info && info->reportsDowngrades; }
    QString extension() const { return info ? QString::fromLatin1(info->extension) : QStringLiteral(".TXT"); }
    ExportResult write(const Canvas &canvas, const ExportOptions &options) const
    {
        return info ? export_file(info->format, canvas, options) : write_utf8_screen(canvas);
    }
};

// OUTPUT "-" is standard output; anything else a file, written whole or not at all.
Status write_output(const QString &output, const QByteArray &bytes, LeftoverScan scan)
{
    if (output != QLatin1String("-")) return save_bytes(output, bytes, scan);
    std::fflush(stdout);
    return write_to_descriptor(STDOUT_FILENO, QStringLiteral("standard output"), bytes);
}

// The outcome of one conversion: its exit status and the lines for standard error.
struct Outcome {
    int code = ExitOk;
    QStringList messages;
};

// Reads `input`, puts it on a canvas, reduces it when asked and writes `output` (or, with
// --check, prints the check). Touches no shared state, so several run at once.
// A batch has checked its outputs against its inputs beforehand (`batch`) and leaves the
// clean-up of abandoned temporary files to its end.
Outcome convert_one(const Request &r, const Target &target, const QString &input, const QString &output,
                    QByteArray *checkReport = nullptr, bool batch = false)
{
    Outcome o;
    auto failed = [&o](int code, const QString &message) {
        o.code = code;
        o.messages += message;
        return o;
    };
    // A picture is never replaced by its own export, whatever names or links lead to it.
    if (!batch && !output.isEmpty() && output != QLatin1String("-") && same_file(input, output))
        return failed(ExitUsage, QStringLiteral("%1 is the input picture itself; choose another OUTPUT file").arg(output));
    // The same loader and scaler as the program's Open/Import.
    const LoadedPicture picture = load_picture(input, r.fit ? Placement::FitToArea : Placement::NaturalSize);
    if (!picture.ok()) return failed(ExitInput, error_line(picture.error()));
    const QImage &image = picture.value();

    Canvas canvas;
    canvas.setBackgroundColor(console_rgb(r.background));
    canvas.setBasePicture(image);
    if (r.reduce) {
        // As the resample dialog's OK: the whole canvas, background included, is reduced.
        const bool paired = r.paired.value_or(r.check || target.paired());
        canvas.makeDrawnImageBase();
        DitherTuning aim;
        aim.palette = r.palette;
        canvas.setBasePicture(reduce_to_console(canvas.basePicture(), DitherMethod(r.method), r.brightness, r.contrast,
                                                paired ? CellPairing::Paired : CellPairing::Free, aim));
    }

    if (r.check) {
        const PairedCheck result = paired_downgrade_check(canvas);
        QByteArray &out = *checkReport;
        out += "reduction_needed=" + QByteArray(result.invalidAt ? "yes" : "no") + '\n';
        if (result.invalidAt) out += QStringLiteral("first_invalid=%1,%2\n").arg(result.invalidAt->x()).arg(result.invalidAt->y()).toLatin1();
        out += "paired_downgrades=" + QByteArray::number(result.downgrades) + '\n';
        o.code = result.invalidAt ? ExitInvalidColor : ExitOk;
        return o;
    }

    // SAUCE: a screen read in passes its record on; the command line's texts go over it.
    ExportOptions options;
    options.sauce = r.sauce;
    if (const auto kind = console::file_kind_for(input); kind && *kind != console::FileKind::Basic)
        if (const auto record = console::read_sauce_file(input)) {
            options.sauce = true;
            options.tags = record->tags;
        }
    if (r.title) options.tags.title = *r.title;
    if (r.author) options.tags.author = *r.author;
    if (r.group) options.tags.group = *r.group;
    options.date = console::sauce_date_today();
    const ExportResult result = target.write(canvas, options);
    // All or nothing: a stop at a foreign pixel writes no file (an old one stays as it was)
    // and nothing on standard output.
    if (result.invalidColor)
        return failed(ExitInvalidColor, QStringLiteral("%1: Invalid Color. (pixel %2,%3 is not one of the 16 console colours; "
                                                       "nothing written; --dither reduces the picture to them)")
                                            .arg(output == QLatin1String("-") ? QStringLiteral("standard output") : output)
                                            .arg(result.invalidAt.x()).arg(result.invalidAt.y()));
    if (const Status written = write_output(output, result.bytes, batch ? LeftoverScan::Deferred : LeftoverScan::AfterWrite);
        !written.ok())
        return failed(ExitWrite, error_line(written.error()));
    // The formats that go on past a foreign pixel show it in the colour before it: say so,
    // and how to avoid it, without changing what was written.
    if (const int foreign = foreign_pixel_count(canvas); foreign > 0)
        o.messages += QStringLiteral("%1Warning -- %2 not one of the 16 console colours and %3 in the colour before it; "
                                     "--dither reduces the picture to the 16 colours.")
                          .arg(r.outDir.isEmpty() ? QString() : output + QStringLiteral(": "),
                               foreign == 1 ? QStringLiteral("1 pixel is") : QStringLiteral("%1 pixels are").arg(foreign),
                               foreign == 1 ? QStringLiteral("shows") : QStringLiteral("each shows"));
    if (result.downgrades > 0 && target.reportsDowngrades())
        o.messages += (r.outDir.isEmpty() ? QString() : output + QStringLiteral(": "))
                      + downgrade_warning(result.downgrades, DowngradeWarning::Terminal);
    return o;
}

// --out-dir: every input on the next free core, each failure on its own line as it comes,
// a progress line on standard error when that is a terminal.
int convert_batch(const Request &r, const Target &target)
{
    const QDir dir(r.outDir);
    if (!dir.exists()) return fail(ExitWrite, QStringLiteral("%1: no such folder").arg(r.outDir));
    const QStringList &inputs = r.positional;
    const int count = int(inputs.size());
    // The picture readers get ready while the names are checked; a failure shows at each load.
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, count);
    prepare_picture_readers(threads);
    // Two inputs of the same name would write one file: the later ones are refused. An output
    // that is one of the inputs (B.png's B.ANS beside an input B.ANS, whatever names or links
    // lead to it) is never written. Both are looked up, once for the whole batch.
    QStringList outputs;
    QHash<QString, int> firstWriter;
    std::vector<int> duplicateOf(size_t(count), -1), inputAt(size_t(count), -1);
    const FileSet inputFiles(inputs);
    for (int i = 0; i < count; ++i) {
        outputs += dir.filePath(QFileInfo(inputs[i]).completeBaseName() + target.extension());
        if (const auto first = firstWriter.constFind(outputs[i]); first != firstWriter.cend())
            duplicateOf[size_t(i)] = *first;
        else
            firstWriter.insert(outputs[i], i);
        inputAt[size_t(i)] = inputFiles.indexOf(outputs[i]);
    }

    const bool progress = isatty(STDERR_FILENO);
    std::mutex lock;
    int worst = ExitOk, done = 0;
    QStringList written;
    auto report = [&](const Outcome &o, const QString &output = {}) {
        std::lock_guard<std::mutex> guard(lock);
        worst = std::max(worst, o.code);
        if (o.code == ExitOk && !output.isEmpty()) written += output;
        ++done;
        if (progress) std::fputs("\r\033[K", stderr);
        for (const QString &m : o.messages) std::fprintf(stderr, "kpx-convert: %s\n", qPrintable(m));
        if (progress) std::fprintf(stderr, "%d/%d", done, count);
    };
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            if (duplicateOf[size_t(i)] >= 0) {
                report({ExitWrite, {QStringLiteral("%1: not written, %2 writes %3").arg(inputs[i], inputs[duplicateOf[size_t(i)]], outputs[i])}});
                continue;
            }
            if (const int j = inputAt[size_t(i)]; j >= 0) {
                report({ExitWrite, {QStringLiteral("%1: not written, %2 is the input %3").arg(inputs[i], outputs[i], inputs[j])}});
                continue;
            }
            report(convert_one(r, target, inputs[i], outputs[i], nullptr, true), outputs[i]);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();
    // What killed writers left beside the files written, looked for once for all of them.
    remove_abandoned_temporaries(written);
    if (progress) std::fputs("\r\033[K", stderr);
    return worst;
}

// Ends the program once its work is done and written: the picture readers end as their sockets
// close, and nothing else needs taking down (Qt's teardown would be a tenth of a conversion).
// Under the address sanitizer the program returns as usual, so that its leak check runs.
int end_now(int code)
{
#if defined(__SANITIZE_ADDRESS__)
    return code;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return code;
#endif
#endif
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

} // namespace

int main(int argc, char **argv)
{
    // A reader that stops early (kpx-convert ... - | head) makes the write fail with a
    // message and exit status 4, rather than end the program without a word.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a file-size limit (ulimit -f) on what standard output goes to: "File too large".
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    Request request;
    if (const std::optional<int> done = parse(app.arguments(), request)) return *done;
    const Request &r = request;

    Target target;
    if (r.check == !r.format.isEmpty())
        return fail(ExitUsage, QStringLiteral("give either --format FORMAT or --check (try --help)"));
    if (!r.check && r.format != QLatin1String("utf8")) {
        target.info = export_format_by_cli_name(r.format.toLatin1());
        if (!target.info)
            return fail(ExitUsage, QStringLiteral("unknown format \"%1\" (ans46, ans23, ice23, pcb23, bas23, pcb46, bas46, utf8)").arg(r.format));
    }
    if (!r.outDir.isEmpty()) {
        if (r.check) return fail(ExitUsage, QStringLiteral("--out-dir writes files; it does not go with --check"));
        if (r.positional.isEmpty()) return fail(ExitUsage, QStringLiteral("--out-dir needs at least one INPUT file"));
        return convert_batch(r, target);
    }
    if (r.positional.size() != (r.check ? 1 : 2))
        return fail(ExitUsage, r.check ? QStringLiteral("--check needs one INPUT file")
                                     : QStringLiteral("give one INPUT and one OUTPUT file"));

    if (!r.check) {
        const Outcome o = convert_one(r, target, r.positional[0], r.positional[1]);
        for (const QString &m : o.messages) std::fprintf(stderr, "kpx-convert: %s\n", qPrintable(m));
        return end_now(o.code);
    }
    QByteArray report;
    const Outcome o = convert_one(r, target, r.positional[0], QString(), &report);
    std::fputs(report.constData(), stdout);
    for (const QString &m : o.messages) std::fprintf(stderr, "kpx-convert: %s\n", qPrintable(m));
    return end_now(o.code);
}
