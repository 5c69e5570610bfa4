#pragma once

#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace framesmith::imaging {

// Puts bytes at path, replacing what is there. They go to a temporary file in the same folder first (one
// without a name where the file system allows, else a hidden one), given the name path once complete, so
// that no reader ever sees a partial file under path. On failure the temporary file is removed and the Status
// carries the operating system's reason.
Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// What an encoder gave, put at path as writeFileAtomically() puts bytes; the encoder's failure, writing
// nothing, when it gave none.
Status writeEncodedFile(const std::filesystem::path& path, const Result<std::vector<std::uint8_t>>& encoded);

// For a process about to end without waiting for its writers: removes the temporary files being written now,
// and makes every later writeFileAtomically() fail without creating one. Safe from any thread.
void removeTemporaryFilesForGood();

} // namespace framesmith::imaging
