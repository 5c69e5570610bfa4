#pragma once

#include "Canvas.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace framesmith::imaging {

// A canvas told as palette indices, when it has few enough colours for that to be exact.
struct IndexedPixels {
    // RGBA entries packed as in memory (R in the lowest byte). Entries that are not fully opaque come first,
    // so a PNG's tRNS chunk can stop after them.
    std::vector<std::uint32_t> palette;
    std::size_t translucentEntries = 0;
    std::vector<std::uint8_t> indices; // width * height, row by row
};

// The canvas as palette indices, or nothing as soon as a 257th colour shows up. All fully transparent pixels
// share one entry whatever their RGB, which no viewer can tell apart.
std::optional<IndexedPixels> findExactPalette(const Canvas& canvas);
// The same into indexed, whose storage is reused (a frame of the same size as the last one allocates and
// clears nothing); false, with indexed unspecified, when the canvas has more than 256 colours.
bool findExactPalette(const Canvas& canvas, IndexedPixels& indexed);

// True when every pixel of canvas is fully opaque.
bool isOpaque(const Canvas& canvas);

} // namespace framesmith::imaging
