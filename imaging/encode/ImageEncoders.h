#pragma once

#include "Canvas.h"
#include "ImagingError.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace framesmith::imaging {

// An output format the engine writes: one row of its encoder table. An encoder turns a canvas into bytes and
// nothing else; putting them in a file is imaging/output's, which never needs to know the format.
struct ImageEncoder {
    std::string_view name;      // as users know the format: "PNG"
    std::string_view mimeType;  // "image/png"
    std::string_view extension; // of its files, with the dot: ".png"
    // The canvas in this format, or why it has none (a canvas without pixels, memory running out).
    Result<std::vector<std::uint8_t>> (*encode)(const Canvas& canvas);
};

// Every format the engine writes, in the order they are offered.
std::span<const ImageEncoder> imageEncoders();

// The row whose MIME type is mimeType, compared exactly (case-sensitive); nullptr when there is none.
const ImageEncoder* encoderForMimeType(std::string_view mimeType);

// The PNG row: split frames and sprite sheets are written as PNG.
const ImageEncoder& pngEncoder();

} // namespace framesmith::imaging
