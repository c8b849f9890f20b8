// SPDX-License-Identifier: MIT
// What bench_startup is compared with: a bare Qt window holding one widget, in a program that
// links QtWidgets and nothing else. Ends right after the window's first paint (firstpaint.h).
#include "firstpaint.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    FirstPaint probe;
    QApplication qapp(argc, argv);
    probe.mark("qt");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello")));
    window.resize(640, 480);
    window.show();
    probe.mark("window");
    probe.watch(&window);
    return QApplication::exec();
}
