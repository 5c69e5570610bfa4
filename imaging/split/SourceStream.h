#pragma once

#include "DecodeLimits.h"
#include "FrameStream.h"
#include "ImagingError.h"

#include <cstdint>
#include <filesystem>

namespace framesmith::imaging {

// A source of a run opened for streaming its frames: the file, or for "-" (isStandardInput) what standard
// input gives until it ends, held to limits.maxFileBytes.
struct SourceStream {
    Result<FrameStream> stream;
    std::uint64_t standardInputBytes = 0; // what was read from standard input, which no file size tells
};

SourceStream openSource(const std::filesystem::path& source, const DecodeLimits& limits);

} // namespace framesmith::imaging
