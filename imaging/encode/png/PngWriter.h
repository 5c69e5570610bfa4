#pragma once

#include "Canvas.h"
#include "ImagingError.h"
#include "PngCompression.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace framesmith::imaging {

// The PNG bytes of canvas: a palette image (with tRNS where needed) when it has at most 256 distinct colours,
// otherwise 8-bit RGBA. Lossless except that fully transparent pixels may lose their RGB. Empty for a canvas
// without pixels, which PNG cannot hold.
std::vector<std::uint8_t> encodePng(const Canvas& canvas);

// Writes canvas as PNG to path, replacing any file there. The bytes go to a temporary file in the same folder
// that is renamed over path only once complete, so a failed save leaves no partial file under path. A failure
// carries the operating system's reason; a canvas without pixels gives ImagingError::NoImage, and memory
// running out while encoding ImagingError::OutOfMemory.
Status writePng(const Canvas& canvas, const std::filesystem::path& path);
Status writePng(const Canvas& canvas, const std::filesystem::path& path, const PngCompression& compression);

} // namespace framesmith::imaging
