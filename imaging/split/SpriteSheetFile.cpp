/*
 * Puts every frame of one file on a sprite sheet, in order and on the calling thread.
 * writeSpriteSheet opens the stream, plans the sheet from its picture size and frame count, and
 * weighs the memory before a frame is composed. packFrames then draws frames from the stream into
 * the writer until none comes, and finishes the sheet. The first failure ends the work and is what
 * the caller gets.
 */
#include "SpriteSheetFile.h"

#include "FrameNamePattern.h"
#include "FrameStream.h"
#include "ImageEncoders.h"
#include "MemoryBudget.h"
#include "OutOfMemory.h"
#include "SheetPlan.h"
#include "SpriteSheetWriter.h"
#include "TimeSelection.h"

namespace framesmith::imaging {

namespace {

std::optional<SplitFailure> packFrames(const std::filesystem::path& source, FrameStream& stream,
                                       SpriteSheetWriter& sheet) {
    const FrameNamePattern names(pngEncoder().extension);
    for (std::uint32_t index = 0;; ++index) {
        const Canvas* frame = stream.next();
        if (!frame)
            break;
        if (auto problem =
                sheet.add(*frame, names.nameFor(index, source), stream.frameInfo(index).playedDelaySeconds()))
            return WriteFailed{problem->target, problem->status};
    }
    // Finished before the stream is asked about damage, so that a source that broke off still gets
    // a sheet of the frames that arrived.
    if (auto problem = sheet.finish())
        return WriteFailed{problem->target, problem->status};
    // The index can count frames of which none composes. Tested ahead of damage, so SplitDamaged
    // is never returned with framesWritten at 0.
    if (sheet.framesAdded() == 0)
        return SourceFailed{source, {ImagingError::NotDecodable, {}, "frame 1 composes to nothing"}};
    if (const std::optional<Damage> damage = stream.damage())
        return SplitDamaged{source, *damage, sheet.framesAdded()};
    return std::nullopt;
}

} // namespace

std::optional<SplitFailure> writeSpriteSheet(const std::filesystem::path& source,
                                             const std::filesystem::path& folder,
                                             const SheetSettings& settings, std::uint64_t memoryBudgetBytes) {
    const DecodeLimits limits = DecodeLimits::forBudget(memoryBudgetBytes);
    Result<FrameStream> stream =
        outOfMemoryAsFailure([&source, &limits] { return FrameStream::open(source, limits); });
    if (!stream)
        return SourceFailed{source, stream.failure()};
    if (stream->frameCount() == 0)
        return SourceFailed{source, {ImagingError::NotDecodable, {}, "no frames"}};
    Result<SheetPlan> plan = planSheet(stream->width(), stream->height(), stream->frameCount(), settings);
    if (!plan)
        return SelectionMismatch{source, plan.failure().finding};
    // Composing, the sheet's own working memory and the decoder are held together, so their sum is
    // what must fit; a sum equal to the budget passes.
    const std::uint64_t neededBytes = composingBytes(stream->width(), stream->height(), 0) +
                                      plan->workingBytes() + stream->decoderBytes(limits);
    if (neededBytes > memoryBudgetBytes)
        return OverBudget{source, neededBytes, memoryBudgetBytes};
    const SourceFiles sources({source});
    SpriteSheetWriter sheet(folder, settings, std::move(plan.value()), sources);
    try {
        return packFrames(source, *stream, sheet);
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        return SourceFailed{source, {ImagingError::OutOfMemory, {}}};
    }
}

} // namespace framesmith::imaging
