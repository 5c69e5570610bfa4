#pragma once

#include "Canvas.h"
#include "DecodeLimits.h"
#include "ImagingError.h"
#include "ScratchBytes.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace framesmith::imaging {

// A whole file held in memory. It is read straight into storage that was never cleared, and a large one into
// huge pages like a canvas: read into fresh 4 KiB pages, a 3.7 MB GIF spent 15 ms in page faults before its
// first frame, against 1 ms.
using FileContent = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t, CanvasAllocator>>;

// Why a file could not be opened or read, from the system's errno: FileNotFound where the path leads nowhere,
// ReadFailed otherwise, the system's sentence as the detail.
Failure readFailure(int error);

// The whole content of a file, refused before reading when it is larger than limits allow.
Result<FileContent> readFileBytes(const std::filesystem::path& path, const DecodeLimits& limits);

} // namespace framesmith::imaging
