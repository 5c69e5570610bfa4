#pragma once

#include "SplitFailure.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace framesmith::imaging {

// What a split did with one file, once it is over: for fronts that answer per file (a list's status column, a
// library's result objects) rather than per failure.
struct FileOutcome {
    std::filesystem::path source;
    // Where its frames go; the folder is made only once the file is found splittable.
    std::filesystem::path folder;
    std::uint32_t framesWritten = 0; // frame files written, or frames put on its sheet
    // Everything that fell short, in the order found, warnings (SourceWarning) included.
    std::vector<SplitFailure> failures;
    // False when the run was stopped before the file was opened: nothing of it was read or written.
    bool reached = false;
};

} // namespace framesmith::imaging
