#include "ui/app/application.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    kpx::prepare_application();

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Turns pictures into text-mode console screens: an 80 x 48 canvas in the 16 PC console "
                       "colours, exported as ANSI, PCBoard @X or BASIC."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("FILE"),
                                  QStringLiteral("A picture to open, as File > Open/Import opens it (\"Fit to canvas\" included)."),
                                  QStringLiteral("[FILE]"));
    options.process(qapp);   // --help and --version print and end here
    const QStringList files = options.positionalArguments();

    kpx::Application app;
    app.start();
    if (!files.isEmpty()) app.openFile(files.first());
    return QApplication::exec();
}
