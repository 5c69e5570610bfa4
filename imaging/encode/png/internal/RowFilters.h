#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace framesmith::imaging {

// Filters one row of a truecolour image for PNG: writes the filter type byte and the filtered bytes into out
// (row.size() + 1 bytes). previous is the unfiltered row above, or empty for the first row. The filter is the
// one whose output has the smallest sum of absolute values, the cheap estimate of what deflate packs best.
void filterRowAdaptive(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous,
                       std::size_t bytesPerPixel, std::uint8_t* out);

} // namespace framesmith::imaging
