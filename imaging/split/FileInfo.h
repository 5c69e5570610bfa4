#pragma once

#include "FrameSelection.h"
#include "FrameStream.h"
#include "FrameTiming.h"
#include "ImagingError.h"
#include "SplitFailure.h"
#include "TimeSelection.h"

#include <filesystem>
#include <variant>

namespace framesmith::imaging {

// What --info tells of one source: the facts of its index with the frames the selections choose, or why it
// cannot tell them: SourceFailed where the source cannot be read or holds no frame, SelectionMismatch where
// the selections ask for frames it lacks or choose none.
using ToldFile = std::variant<FileFacts, SourceFailed, SelectionMismatch>;

ToldFile tellFile(const std::filesystem::path& source, const Result<FrameStream>& stream,
                  const FrameSelection& frames, const TimeSelection& times);

} // namespace framesmith::imaging
