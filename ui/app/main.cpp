#include "ui/app/application.h"

#include "core/imaging/pictureloader.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImageReader>

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KPX"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(KPX_VERSION_MAJOR).arg(KPX_VERSION_MINOR).arg(KPX_VERSION_PATCH));
    QApplication::setQuitOnLastWindowClosed(false);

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

    // Every picture Qt decodes for us (the clipboard's too) stays within the budget.
    QImageReader::setAllocationLimit(int(kpx::kPictureByteBudget / (1024 * 1024)));
    kpx::install_font_substitutions();
    kpx::Application app;
    app.start();
    if (!files.isEmpty()) app.openFile(files.first());
    return QApplication::exec();
}
