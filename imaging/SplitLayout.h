#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace framesmith::imaging {

// The output layout of a batch split: outputFolder/Split-NAME/K.png, NAME the source's file name with its
// extension and K the 0-based frame index.

// The file-name part of a source path: what follows its last separator (or ':' on Windows).
std::string sourceFileName(const std::filesystem::path& source);

std::filesystem::path splitFolderFor(const std::filesystem::path& outputFolder, const std::filesystem::path& source);

std::filesystem::path splitFrameFile(const std::filesystem::path& splitFolder, std::uint32_t frameIndex);

} // namespace framesmith::imaging
