#pragma once

#include "FileOutcome.h"

#include <cstddef>
#include <cstdint>

namespace framesmith::imaging {

// A front that shows a split file by file (a list's status column, a status line per file). The calls come
// from the run's worker threads, one at a time, while the run waits for them: keep them short. file is the
// file's place among those the run was given.
class SplitObserver {
  public:
    virtual ~SplitObserver() = default;

    // The file is open and found splittable: framesToWrite of its frames are chosen.
    virtual void fileStarted(std::size_t file, std::uint32_t framesToWrite) = 0;
    // Written last frame first: framesEncoded of the chosen frames are encoded and waiting for their names.
    virtual void framesEncoded(std::size_t file, std::uint32_t framesEncoded,
                               std::uint32_t framesToWrite) = 0;
    // framesWritten of the chosen frames are written (or put on the sheet, or found repeats with --unique).
    virtual void framesWritten(std::size_t file, std::uint32_t framesWritten,
                               std::uint32_t framesToWrite) = 0;
    // The file is done with, split or not; its outcome is final.
    virtual void fileEnded(std::size_t file, const FileOutcome& outcome) = 0;
};

} // namespace framesmith::imaging
