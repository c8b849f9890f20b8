// kpx-convert: the program's exports from the command line, for batch work and scripts.
#include "core/canvas/canvas.h"
#include "core/export/colorcheck.h"
#include "core/export/savefile.h"
#include "core/export/writers.h"
#include "core/imaging/dither.h"
#include "core/imaging/pictureloader.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace kpx;

namespace {

enum Exit { ExitOk = 0, ExitUsage = 1, ExitInput = 2, ExitInvalidColor = 3, ExitWrite = 4 };

const char kHelp[] =
    "Usage: kpx-convert --format FORMAT [OPTIONS] INPUT OUTPUT\n"
    "       kpx-convert --check [OPTIONS] INPUT\n"
    "\n"
    "Turns a picture into a text-mode console screen, byte for byte as KPX exports it.\n"
    "INPUT is a picture file (BMP, ICO, WMF, PNG, GIF, JPEG, ...). It is placed on the 80 x 48\n"
    "canvas at its natural size from the top-left corner and cut at 80 x 48; the rest of the\n"
    "canvas shows the background colour. The exports read columns 0-77 and rows 0-45.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT   the console screen to write:\n"
    "                      ans46  ANSI, one pixel per cell (46 lines of full blocks)\n"
    "                      ans23  ANSI, two pixels per cell (23 lines of half blocks)\n"
    "                      pcb23  PCBoard @X codes, two pixels per cell\n"
    "                      bas23  Visual Basic for DOS subroutine, two pixels per cell\n"
    "                      pcb46  PCBoard @X codes, one pixel per cell\n"
    "                      bas46  Visual Basic for DOS subroutine, one pixel per cell\n"
    "  --check           report whether the picture needs colour reduction and how many\n"
    "                    paired cells would lose brightness; writes nothing. Prints:\n"
    "                      reduction_needed=yes|no\n"
    "                      first_invalid=X,Y        (only when reduction is needed)\n"
    "                      paired_downgrades=N      (cells before the first invalid pixel)\n"
    "  --background N    background colour, console colour 0-15 (default 0, black)\n"
    "  --dither METHOD   reduce the canvas to the 16 console colours first, as Edit > Resample\n"
    "                    does: none (nearest colour), floyd (Floyd-Steinberg), stucki,\n"
    "                    burkes, sierra, stevenson (Stevenson-Arce), jarvis\n"
    "                    (Jarvis-Judice-Ninke), ordered (8 x 8 Bayer matrix) or best\n"
    "                    (Floyd-Steinberg refined until the blurred picture is closest)\n"
    "  --brightness N    -1000 (black) to 1000 (white), 0 changes nothing; implies a reduction\n"
    "  --contrast N      -1000 (flat grey) to 1000 (two levels per channel), 0 changes nothing;\n"
    "                    applied before the brightness; implies a reduction\n"
    "                    (--brightness or --contrast without --dither reduce with \"none\")\n"
    "  --fit             shrink a picture larger than the exported 78 x 46 pixels to fit them,\n"
    "                    keeping its proportions, before it is placed on the canvas\n"
    "                    (a photo in one command: --fit --dither floyd)\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status:\n"
    "  0  done (for --check: every exported pixel is a console colour)\n"
    "  1  bad command line\n"
    "  2  INPUT cannot be read as a picture\n"
    "  3  a pixel is not one of the 16 console colours: ans23 and pcb23 stop there and leave\n"
    "     the partial file, as the program does (\"Invalid Color.\"); --check: reduction needed\n"
    "  4  OUTPUT cannot be written (an existing file stays as it was)\n";

// The --dither names, in DitherType order.
const QStringList kDitherNames = {
    QStringLiteral("none"),   QStringLiteral("floyd"),     QStringLiteral("stucki"), QStringLiteral("burkes"),
    QStringLiteral("sierra"), QStringLiteral("stevenson"), QStringLiteral("jarvis"), QStringLiteral("ordered"),
    QStringLiteral("best"),
};

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "kpx-convert: %s\n", qPrintable(message));
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    QString format;
    bool check = false;
    int background = 0;
    bool fit = false;
    bool reduce = false;
    int method = int(DitherMethod::Nearest);
    int brightness = 0, contrast = 0;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&](QString &out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kHelp, stdout);
            return ExitOk;
        } else if (a == QLatin1String("--format")) {
            if (!value(format)) return fail(ExitUsage, QStringLiteral("--format needs a value (try --help)"));
        } else if (a.startsWith(QLatin1String("--format="))) {
            format = a.mid(9);
        } else if (a == QLatin1String("--check")) {
            check = true;
        } else if (a == QLatin1String("--background") || a.startsWith(QLatin1String("--background="))) {
            QString v;
            if (a.contains(QLatin1Char('='))) v = a.section(QLatin1Char('='), 1);
            else if (!value(v)) return fail(ExitUsage, QStringLiteral("--background needs a value 0-15"));
            bool ok = false;
            background = v.toInt(&ok);
            if (!ok || background < 0 || background > 15)
                return fail(ExitUsage, QStringLiteral("--background must be a console colour 0-15, not \"%1\"").arg(v));
        } else if (a == QLatin1String("--fit")) {
            fit = true;
        } else if (a == QLatin1String("--dither") || a.startsWith(QLatin1String("--dither="))) {
            QString v;
            if (a.contains(QLatin1Char('='))) v = a.section(QLatin1Char('='), 1);
            else if (!value(v)) return fail(ExitUsage, QStringLiteral("--dither needs a method (try --help)"));
            method = int(kDitherNames.indexOf(v));
            if (method < 0)
                return fail(ExitUsage, QStringLiteral("unknown dither method \"%1\" (%2)").arg(v, kDitherNames.join(QStringLiteral(", "))));
            reduce = true;
        } else if (a == QLatin1String("--brightness") || a.startsWith(QLatin1String("--brightness="))
                   || a == QLatin1String("--contrast") || a.startsWith(QLatin1String("--contrast="))) {
            const QString name = a.section(QLatin1Char('='), 0, 0);
            QString v;
            if (a.contains(QLatin1Char('='))) v = a.section(QLatin1Char('='), 1);
            else if (!value(v)) return fail(ExitUsage, QStringLiteral("%1 needs a value -1000 to 1000").arg(name));
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < -1000 || n > 1000)
                return fail(ExitUsage, QStringLiteral("%1 must be -1000 to 1000, not \"%2\"").arg(name, v));
            (name == QLatin1String("--brightness") ? brightness : contrast) = n;
            reduce = true;
        } else if (a == QLatin1String("--")) {
            positional += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return fail(ExitUsage, QStringLiteral("unknown option %1 (try --help)").arg(a));
        } else {
            positional += a;
        }
    }

    const ExportFormatInfo *info = nullptr;
    if (check == !format.isEmpty())
        return fail(ExitUsage, QStringLiteral("give either --format FORMAT or --check (try --help)"));
    if (!check) {
        info = export_format_by_cli_name(format.toLatin1());
        if (!info) return fail(ExitUsage, QStringLiteral("unknown format \"%1\" (ans46, ans23, pcb23, bas23, pcb46, bas46)").arg(format));
    }
    if (positional.size() != (check ? 1 : 2))
        return fail(ExitUsage, check ? QStringLiteral("--check needs one INPUT file")
                                     : QStringLiteral("give one INPUT and one OUTPUT file"));

    const QString input = positional[0];
    const LoadedPicture picture = load_picture(input);
    if (!picture.ok()) return fail(ExitInput, QStringLiteral("%1: %2").arg(input, picture.error));

    QImage image = picture.image;
    if (fit && (image.width() > Canvas::ExportWidth || image.height() > Canvas::ExportHeight))
        image = image.scaled(Canvas::ExportWidth, Canvas::ExportHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    Canvas canvas;
    canvas.setBackgroundColor(console_rgb(background));
    canvas.setBasePicture(image);
    if (reduce) {
        // As the resample dialog's OK: the whole canvas, background included, is reduced.
        canvas.makeDrawnImageBase();
        canvas.setBasePicture(reduce_to_console(canvas.basePicture(), DitherMethod(method), brightness, contrast));
    }

    if (check) {
        const PairedCheck result = paired_downgrade_check(canvas);
        std::printf("reduction_needed=%s\n", result.invalidAt ? "yes" : "no");
        if (result.invalidAt) std::printf("first_invalid=%d,%d\n", result.invalidAt->x(), result.invalidAt->y());
        std::printf("paired_downgrades=%d\n", result.downgrades);
        return result.invalidAt ? ExitInvalidColor : ExitOk;
    }

    const QString output = positional[1];
    const ExportResult result = write_export(info->format, canvas);
    if (const QString error = save_bytes(output, result.bytes); !error.isEmpty())
        return fail(ExitWrite, QStringLiteral("%1: cannot write: %2").arg(output, error));
    if (result.invalidColor)
        return fail(ExitInvalidColor, QStringLiteral("Invalid Color. (pixel %1,%2 is not one of the 16 console colours; partial file written)")
                                          .arg(result.invalidAt.x()).arg(result.invalidAt.y()));
    if (result.downgrades > 0 && info->reportsDowngrades)
        std::fprintf(stderr, "kpx-convert: Warning -- %d partial color downgrade(s).\n", result.downgrades);
    return ExitOk;
}
