/*
 * Turns an opened stream, or its failure, into facts or the first reason against them, checking
 * for an unreadable source, then no frames, then the selections.
 */
#include "FileInfo.h"

#include <optional>
#include <string>

namespace framesmith::imaging {

namespace {

ToldFile chosenFacts(const std::filesystem::path& source, const FrameStream& stream,
                     const FrameSelection& frames, const TimeSelection& times) {
    FileFacts facts = FileFacts::of(source, stream);
    // Without a selection, chosen stays as FileFacts::of left it.
    if (frames.keepsAll() && !times.any())
        return facts;
    // Tested before choosing, as FileSplit::open does, so choose() runs only on a selection that
    // fits the frame count.
    if (const std::optional<std::string> mismatch = frames.mismatch(stream.frameCount()))
        return SelectionMismatch{source, *mismatch};
    facts.chosen = facts.choose(frames, times);
    if (facts.chosen->empty())
        return SelectionMismatch{source, facts.noFrameChosen()};
    return facts;
}

} // namespace

ToldFile tellFile(const std::filesystem::path& source, const Result<FrameStream>& stream,
                  const FrameSelection& frames, const TimeSelection& times) {
    if (!stream)
        return SourceFailed{source, stream.failure()};
    // Ensures chosenFacts gets at least one frame.
    if (stream.value().frameCount() == 0)
        return SourceFailed{source, Failure{ImagingError::NotDecodable, {}}};
    return chosenFacts(source, stream.value(), frames, times);
}

} // namespace framesmith::imaging
