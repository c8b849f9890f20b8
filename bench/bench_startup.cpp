// SPDX-License-Identifier: MIT
// Start-up up to the first paint of the program's main window, as its main() starts it. The
// process ends right after that paint and prints its processor time by step on standard error
// (firstpaint.h); bench/startup.sh times the whole process from outside, against
// bench_bare_window.
#include "firstpaint.h"
#include "ui/app/application.h"
#include "ui/app/mainwindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    FirstPaint probe;
    QApplication qapp(argc, argv);
    probe.mark("qt");
    kpx::prepare_application();
    kpx::Application app;
    app.start();
    probe.mark("window");
    probe.watch(&app.mainWindow());
    return QApplication::exec();
}
