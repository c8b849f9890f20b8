// Where a picture goes when it is fitted to the exported area of the canvas. Plain integers
// and no Qt, so that the metafile helper process draws at exactly the size the program asks.
#pragma once

namespace kpx {

// The exported area: columns 0-77 and rows 0-45 of the 80 x 48 canvas.
inline constexpr int kFitAreaWidth = 78;
inline constexpr int kFitAreaHeight = 46;

struct FitBox {
    int x = 0, y = 0;            // top-left corner in the area
    int width = 0, height = 0;   // the picture's size there
    bool scaled = false;         // false: the picture fits as it is and stays where it was
};

// A picture larger than the area (in either direction) is scaled down with its proportions to
// the largest size that fits (at least 1 x 1) and centred in the area, the odd pixel going to
// the right and bottom. A picture that fits already keeps its size and its place at the
// top-left corner.
constexpr FitBox fit_box(long long width, long long height, int areaWidth = kFitAreaWidth,
                         int areaHeight = kFitAreaHeight)
{
    FitBox box;
    if (width <= 0 || height <= 0) return box;
    if (width <= areaWidth && height <= areaHeight) {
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
