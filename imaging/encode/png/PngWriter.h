#pragma once

#include "Canvas.h"
#include "ImagingError.h"
#include "PngCompression.h"

#include <cstdint>
#include <vector>

namespace framesmith::imaging {

// The PNG bytes of canvas: a palette image (with tRNS where needed) when it has at most 256 distinct colours,
// otherwise 8-bit RGBA. Lossless except that fully transparent pixels may lose their RGB. A canvas without
// pixels, which PNG cannot hold, gives ImagingError::NoImage, and memory running out while encoding
// ImagingError::OutOfMemory. Writing the bytes is imaging/output's (writeEncodedFile).
Result<std::vector<std::uint8_t>> encodePng(const Canvas& canvas);

} // namespace framesmith::imaging
