#pragma once

#include "Canvas.h"

#include <cstdint>
#include <vector>

namespace framesmith::imaging {

// Deflate effort (libdeflate levels 1 to 12) of the two kinds of PNG the encoder writes. The defaults are the
// ones the benchmark chose; other values are there to measure against them.
struct PngCompression {
    int paletteLevel = 7;
    int truecolourLevel = 6;
};

// The faster palette level an animation gets when the default one does not pay on it.
constexpr int quickPaletteLevel = 6;

std::vector<std::uint8_t> encodePng(const Canvas& canvas, const PngCompression& compression);

// A frame's PNG and the compression the other frames of its animation should get.
struct ProbedPng {
    std::vector<std::uint8_t> png;
    PngCompression compression;
};

// Encodes the first frame to be written of an animation of framesToWrite frames, and chooses the compression
// of the others: the frame is encoded at the default palette level and at the quick one, the smaller PNG is
// kept, and the others get the quick level unless the default one saved at least 5 % on this frame. The
// choice depends on this frame's pixels alone, so the bytes written do not depend on which thread encodes
// what when. Under 8 frames to write, the second encoding would not be won back: all get the default.
ProbedPng encodeFirstFrame(const Canvas& canvas, std::size_t framesToWrite);

} // namespace framesmith::imaging
