#include "ui/app/application.h"

#include "core/imaging/pictureloader.h"

#include <QApplication>
#include <QImageReader>

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KPX"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(KPX_VERSION_MAJOR).arg(KPX_VERSION_MINOR).arg(KPX_VERSION_PATCH));
    QApplication::setQuitOnLastWindowClosed(false);
    // Every picture Qt decodes for us (the clipboard's too) stays within the budget.
    QImageReader::setAllocationLimit(int(kpx::kPictureByteBudget / (1024 * 1024)));
    kpx::install_font_substitutions();
    kpx::Application app;
    app.start();
    return QApplication::exec();
}
