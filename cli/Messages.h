#pragma once

#include "ImagingError.h"
#include "SplitFailure.h"

#include <filesystem>
#include <string>

namespace framesmith::cli {

// The lines the command line reports failures with, shared by the split and --info.

std::string cannotWrite(const std::filesystem::path& path, const imaging::Status& status);
// "file not found" says it all; a read error keeps the system's reason, which tells what to fix, and a file
// that does not decode what the decoder says of it ("no video stream", "unsupported video codec NAME").
std::string sourceReason(const imaging::Failure& failure);
// "PATH: " and the reason.
std::string sourceProblem(const std::filesystem::path& source, const imaging::Failure& failure);
// --info's line for a file it cannot describe: sourceProblem and, where a decoder found what is wrong, that.
std::string infoProblem(const std::filesystem::path& source, const imaging::Failure& failure);
// The line a failure of the split is reported with.
std::string failureLine(const imaging::SplitFailure& failure);

} // namespace framesmith::cli
