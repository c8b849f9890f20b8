// SPDX-License-Identifier: MIT
#include "ui/app/application.h"
#include "ui/common/cues.h"

#include "core/help/version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstring>

namespace {

// The command line: --help, --version and an optional picture to open. Returns the picture
// named, if any; --help and --version print and end the process.
QStringList read_command_line(const QCoreApplication &app)
{
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Turns pictures into text-mode console screens: an 80 x 48 canvas in the 16 PC console "
                       "colours, exported as ANSI, PCBoard @X or BASIC."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("FILE"),
                                  QStringLiteral("A picture to open, as File > Open/Import opens it (\"Fit to canvas\" included)."),
                                  QStringLiteral("[FILE]"));
    options.process(app);
    return options.positionalArguments();
}

// Whether the command line only asks for the help page or the version, which need no display.
bool asks_for_text_only(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char *option : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (asks_for_text_only(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("KPX"));
        QCoreApplication::setApplicationVersion(kpx::version_number());
        read_command_line(core);
        return 0;
    }
    int code = 0;
    {
        QApplication qapp(argc, argv);
        QGuiApplication::setDesktopFileName(QStringLiteral(KPX_APP_ID)); // the desktop entry: Wayland app id, X11 hint
        kpx::prepare_application();
        const QStringList files = read_command_line(qapp);

        kpx::Application app;
        app.start();
        // The window shows at once; the picture follows when it is read.
        if (!files.isEmpty()) QTimer::singleShot(0, &qapp, [&app, file = files.first()] { app.openFile(file); });
        code = QApplication::exec();
    }
    kpx::leave_process(code);
}
