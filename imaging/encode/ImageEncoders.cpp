/*
 * Keeps the output formats in one constant table, which the lookups here search by MIME type.
 */
#include "ImageEncoders.h"

#include "PngWriter.h"

#include <algorithm>
#include <array>

namespace framesmith::imaging {

namespace {

constexpr std::array<ImageEncoder, 1> encoderTable{{
    {"PNG", "image/png", ".png", encodePng},
}};

} // namespace

std::span<const ImageEncoder> imageEncoders() {
    return encoderTable;
}

const ImageEncoder* encoderForMimeType(std::string_view mimeType) {
    const auto row = std::find_if(encoderTable.begin(), encoderTable.end(),
                                  [&](const ImageEncoder& encoder) { return encoder.mimeType == mimeType; });
    // Points into the static table, so callers may hold it without owning it.
    return row == encoderTable.end() ? nullptr : &*row;
}

const ImageEncoder& pngEncoder() {
    // Relies on encoderTable keeping its image/png row, as a null result cannot be dereferenced.
    return *encoderForMimeType("image/png");
}

} // namespace framesmith::imaging
