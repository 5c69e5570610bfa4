#pragma once

#include <cstdint>
#include <span>

namespace framesmith::imaging {

// Whether the file's 'meta' box lists an item of type 'grid': a picture libavif puts together from tiles,
// in planes of its own.
bool holdsGridItem(std::span<const std::uint8_t> file);

} // namespace framesmith::imaging
