#pragma once

#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace framesmith::imaging {

// Each way a split can fall short, as a value: the fronts word them, each in its own manner.

// The source could not be read, or gave no frame.
struct SourceFailed {
    std::filesystem::path source;
    Failure failure;
};
// A frame, a folder or a description beside the frames could not be written.
struct WriteFailed {
    std::filesystem::path target;
    Status status;
};
// The frames asked for are not all in the source.
struct SelectionMismatch {
    std::filesystem::path source;
    std::string problem;
};
// Even alone, composing the source would not fit the memory budget, so it was not begun.
struct OverBudget {
    std::filesystem::path source;
    std::uint64_t neededBytes = 0;
    std::uint64_t budgetBytes = 0;
};
// Every frame that arrived was written, but the source broke off or went bad partway.
struct SplitDamaged {
    std::filesystem::path source;
    Damage damage;
    std::uint32_t framesWritten = 0;
};

// No failure: every frame a browser shows was written, but the source disagrees with itself (a checksum, a
// frame count). Reported without failing the split.
struct SourceWarning {
    std::filesystem::path source;
    std::string warning;
};

using SplitFailure =
    std::variant<SourceFailed, WriteFailed, SelectionMismatch, OverBudget, SplitDamaged, SourceWarning>;

} // namespace framesmith::imaging
