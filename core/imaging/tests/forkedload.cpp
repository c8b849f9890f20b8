// SPDX-License-Identifier: MIT
// A test helper that loads pictures as kpx-convert does, through readers forked from itself
// (a test process cannot fork them: its test framework runs a thread of its own), here made to
// take every format so that a test image plugin runs inside their decoding processes. Reads lines
// "INPUT<TAB>OUTPUT" on standard input; for each, loads INPUT at its natural size, writes the
// picture to OUTPUT as PNG and answers "ok", or answers "failed: REASON". Ends at the end of its
// input, taking its readers with it.
#include "core/imaging/pictureloader.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <iostream>
#include <string>

using namespace kpx;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    set_forked_reader_use(ForkedReaderUse::Everything);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList parts = QString::fromStdString(line).split(QLatin1Char('\t'));
        if (parts.size() != 2) {
            std::printf("failed: a line is INPUT<TAB>OUTPUT\n");
        } else {
            const LoadedPicture picture = load_picture(parts[0]);
            if (!picture.ok()) std::printf("failed: %s\n", qPrintable(picture.reason()));
            else std::printf(picture.value().save(parts[1], "png") ? "ok\n" : "failed: cannot write the output\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
