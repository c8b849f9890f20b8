// SPDX-License-Identifier: MIT
// Where a picture goes when it is fitted to the exported area of the canvas. Plain integers
// and no Qt, so that the metafile helper process draws at exactly the size the program asks.
#pragma once

namespace kpx {

// The exported area: columns 0-77 and rows 0-45 of the 80 x 48 canvas.
inline constexpr int kFitAreaWidth = 78;
inline constexpr int kFitAreaHeight = 46;
// Pictures up to the canvas's own size are never fitted: the canvas saved or copied comes
// back exactly as it was.
inline constexpr int kFitCanvasWidth = 80;
inline constexpr int kFitCanvasHeight = 48;

struct FitBox {
    int x = 0, y = 0;            // top-left corner in the area
    int width = 0, height = 0;   // the picture's size there
    bool scaled = false;         // false: the picture fits as it is and stays where it was
};

// A picture larger than the canvas (in either direction) is scaled down with its proportions
// to the largest size that fits the exported area (at least 1 x 1) and centred there, the odd
// pixel going to the right and bottom. A picture that fits on the canvas keeps its size and
// its place at the top-left corner.
constexpr FitBox fit_box(long long width, long long height)
{
    constexpr int areaWidth = kFitAreaWidth, areaHeight = kFitAreaHeight;
    FitBox box;
    if (width <= 0 || height <= 0) return box;
    if (width <= kFitCanvasWidth && height <= kFitCanvasHeight) {
        box.width = int(width);
        box.height = int(height);
        return box;
    }
    box.scaled = true;
    // Compare width / height with areaWidth / areaHeight without rounding.
    if (width * areaHeight >= height * areaWidth) {
        box.width = areaWidth;
        box.height = int((height * areaWidth * 2 + width) / (width * 2));   // rounded
    } else {
        box.height = areaHeight;
        box.width = int((width * areaHeight * 2 + height) / (height * 2));
    }
    if (box.width < 1) box.width = 1;
    if (box.height < 1) box.height = 1;
    box.x = (areaWidth - box.width) / 2;
    box.y = (areaHeight - box.height) / 2;
    return box;
}

} // namespace kpx
