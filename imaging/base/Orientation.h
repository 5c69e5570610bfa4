#pragma once

#include "Canvas.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace framesmith::imaging {

// How a decoded picture is turned before it is shown: a phone video's display matrix, an AVIF's 'irot' and
// 'imir'. Any such turn of a rectangle is a mirroring left to right (or none) followed by a rotation in
// quarter turns clockwise.
struct Orientation {
    bool mirrored = false;     // left and right exchanged, before the rotation
    int clockwiseQuarters = 0; // 0 to 3

    bool isIdentity() const { return !mirrored && clockwiseQuarters == 0; }
    bool swapsSides() const { return clockwiseQuarters % 2 == 1; }
    int shownWidth(int width, int height) const { return swapsSides() ? height : width; }
    int shownHeight(int width, int height) const { return swapsSides() ? width : height; }
    // This turn, then next.
    Orientation then(Orientation next) const;
    // "rotated 90° clockwise", "mirrored left to right", "mirrored left to right, then rotated 180°";
    // empty for none.
    std::string description() const;

    // From an ISOBMFF display matrix as FFmpeg exports it (AV_PKT_DATA_DISPLAYMATRIX: a, b, u, c, d, v, x, y,
    // w in 16.16 fixed point, mapping a source pixel (p, q) to (a p + c q + x, b p + d q + y)), snapped to
    // the nearest quarter turn as browsers and ffmpeg's autorotation snap it.
    static Orientation fromDisplayMatrix(const std::int32_t matrix[9]);
    // From HEIF's 'irot' (angle quarter turns anticlockwise) followed by 'imir' (mode 0: top and bottom
    // exchanged, 1: left and right), in that order, as MIAF orders them.
    static Orientation fromRotationAndMirror(int anticlockwiseQuarters, bool hasMirror, int mirrorMode);
};

// Draws a picture of width x height straight RGBA pixels, rows stride bytes apart, onto target turned by
// orientation; target must be orientation's shown size.
void drawOriented(const std::uint8_t* pixels, std::size_t stride, int width, int height,
                  Orientation orientation, Canvas& target);

} // namespace framesmith::imaging
