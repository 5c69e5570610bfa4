#pragma once

#include "DecodeLimits.h"
#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace framesmith::imaging {

// The whole content of a file, refused before reading when it is larger than limits allow.
Result<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path,
                                                const DecodeLimits& limits);

} // namespace framesmith::imaging
