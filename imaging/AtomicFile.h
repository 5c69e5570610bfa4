#pragma once

#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace framesmith::imaging {

// Puts bytes at path, replacing what is there. They go to a hidden temporary file in the same folder first,
// renamed over path once complete, so that no reader ever sees a partial file under path. On failure the
// temporary file is removed and the Status carries the operating system's reason.
Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace framesmith::imaging
