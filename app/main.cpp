/*
 * Sets up Qt, the font substitutions and the application object, then runs the event loop.
 */
#include "app/application.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KPX"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(KPX_VERSION_MAJOR).arg(KPX_VERSION_MINOR).arg(KPX_VERSION_PATCH));
    // Hiding the splash or main window must not end the loop; quit_program() does that.
    QApplication::setQuitOnLastWindowClosed(false);
    kpx::install_font_substitutions();
    kpx::Application app;
    app.start();
    return QApplication::exec();
}
