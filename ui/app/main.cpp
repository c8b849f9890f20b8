#include "ui/app/application.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    kpx::prepare_application();
    kpx::Application app;
    app.start();
    return QApplication::exec();
}
