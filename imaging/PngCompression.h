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

std::vector<std::uint8_t> encodePng(const Canvas& canvas, const PngCompression& compression);

} // namespace framesmith::imaging
