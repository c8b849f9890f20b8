// The program-wide state every window shares: the file names, the last dialog's result, the
// stroke state of the tools and the three 80 x 48 surfaces. One instance exists for the run;
// the application owns it and hands it to the windows.
#pragma once

#include "ui/common/cues.h"
#include "core/canvas/canvas.h"

#include <QString>

namespace kpx {

struct AppState {
    // The canvas (picSample) and its two hidden companions.
    Canvas sample;
    Canvas buffer;   // picBuffer: the canvas as it was when a LINE or BOX drag started
    Canvas undo;     // picUndo: the undo snapshot

    QString currentFile;              // CurrentFile
    QString fileTitle = QStringLiteral("UNTITLED"); // FileTitle
    QString fileExt;                  // FileExt, with its dot
    int dialogResult = 0;             // DialogResult
    QString programDir;               // ProgramDir, ending in the platform's separator
    int cellX = 0, cellY = 0;         // CellX, CellY
    int textStyle = 0;                // TextStyle
    int leftStroke = 0, rightStroke = 0; // LeftStroke, RightStroke
    long anchorX = 0, anchorY = 0;    // AnchorX, AnchorY
    QString lastCoordinates;          // LastCoordinates
    int ditherType = 0;               // DitherType

    // The colours of the two mouse buttons (the patches on the mouse picture); both start as
    // the window-background colour of the standard scheme.
    QRgb leftColor = qRgb(255, 255, 255);
    QRgb rightColor = qRgb(255, 255, 255);

    Cues cues;
};

// A number as the readouts show it: a leading blank when not negative (" 12", "-1").
inline QString number_text(long n)
{
    return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n);
}

} // namespace kpx
