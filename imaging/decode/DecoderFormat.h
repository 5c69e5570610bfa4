#pragma once

#include "AnimationDecoder.h"
#include "DecodeLimits.h"
#include "FileBytes.h"
#include "ImagingError.h"

#include <cstdint>
#include <memory>
#include <span>

namespace framesmith::imaging {

// One row of the table that opens files: how a format knows its files by their first bytes, and how it opens
// one. A new format is a folder of its own beside gif/, apng/, webp/ and still/, and one row in the table.
struct DecoderFormat {
    bool (*sniff)(std::span<const std::uint8_t> bytes);
    // Reads the whole content and indexes its frames; nothing is composed yet.
    Result<std::unique_ptr<AnimationDecoder>> (*open)(FileContent bytes, const DecodeLimits& limits);
};

} // namespace framesmith::imaging
