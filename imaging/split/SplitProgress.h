#pragma once

#include <cstddef>

namespace framesmith::imaging {

// How far a split has got. Frame counts are known once a file is open (from its index), so until every file
// has been opened the frame total is only counted for some of them.
struct SplitProgress {
    std::size_t filesDone = 0;
    std::size_t fileCount = 0;
    std::size_t framesDone = 0;    // written, or found the same as the frame before with --unique
    std::size_t framesCounted = 0; // the frames to write of the files counted
    std::size_t filesCounted = 0;  // opened, or failed to open
};

} // namespace framesmith::imaging
