#pragma once

#include "ImagingError.h"
#include "SplitFailure.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace framesmith::imaging {

// The front that shows a LastFrameFirstSplit as it goes: every call comes on the thread that runs the split,
// in the order the declarations below are in, for each file.
class SplitViewer {
  public:
    virtual ~SplitViewer() = default;

    // Between steps: the front handles what the user did meanwhile. False once the user asked to stop; the
    // split then ends before its next frame.
    virtual bool goOn() = 0;
    // The source is not there (no file, or not a file): the run goes on with the next one.
    virtual void fileMissing(const std::filesystem::path& source) = 0;
    // File number (1-based, of those found) of count in the run is about to be read.
    virtual void fileStarting(std::size_t number, std::size_t count, const std::filesystem::path& source) = 0;
    // Loads source as the image the front shows, which the split then writes the frames of.
    virtual Status load(const std::filesystem::path& source) = 0;
    // At the progress interval while the frames before the last one are composed: composed of frameCount.
    virtual void reading(std::uint32_t composed, std::uint32_t frameCount) = 0;
    // Every frame is composed; writing begins.
    virtual void framesRead(std::uint32_t frameCount) = 0;
    // written of frameCount frames of the file are done, the last ones first.
    virtual void frameWritten(std::uint32_t written, std::uint32_t frameCount) = 0;
    // The file is done: completely, or with the first thing that went wrong.
    virtual void fileEnded(const std::optional<SplitFailure>& failure) = 0;
};

} // namespace framesmith::imaging
