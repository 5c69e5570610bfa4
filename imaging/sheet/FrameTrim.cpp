/*
 * Finds the tight box around a canvas's visible pixels by scanning each row's alpha from both ends
 * and merging the row spans.
 */
#include "FrameTrim.h"

#include <algorithm>

namespace framesmith::imaging {

namespace {

bool rowHasPixel(const Canvas& canvas, int y, int& first, int& last) {
    const std::uint8_t* row = canvas.row(y);
    int x = 0;
    while (x < canvas.width && row[x * 4 + 3] == 0)
        ++x;
    if (x == canvas.width)
        return false;
    int end = canvas.width - 1;
    // Needs no bounds check: the scan above found a pixel with alpha, so this one stops at x at
    // the latest.
    while (row[end * 4 + 3] == 0)
        --end;
    first = std::min(first, x);
    last = std::max(last, end);
    return true;
}

} // namespace

PixelBox opaqueBox(const Canvas& canvas) {
    int top = -1;
    int bottom = -1;
    int left = canvas.width;
    int right = -1;
    for (int y = 0; y < canvas.height; ++y) {
        if (rowHasPixel(canvas, y, left, right)) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    if (top < 0)
        return PixelBox{0, 0, 1, 1};
    return PixelBox{left, top, right - left + 1, bottom - top + 1};
}

} // namespace framesmith::imaging
