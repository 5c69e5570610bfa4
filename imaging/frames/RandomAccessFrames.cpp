#include "RandomAccessFrames.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace framesmith::imaging {

RandomAccessFrames::RandomAccessFrames(std::unique_ptr<AnimationDecoder> decoder, const DecodeLimits& limits)
    : decoder_(std::move(decoder)) {
    planMemory(limits);
}

// Checkpoints every S frames and S recent frames cost (N / S + S) canvases, least at S = sqrt(N). When the
// budget cannot hold that, half of it goes to recent frames and half to checkpoints spread evenly after frame
// 0, so that even room for a single canvas spares a step back from going all the way to the first frame.
void RandomAccessFrames::planMemory(const DecodeLimits& limits) {
    const std::uint32_t frames = decoder_->frameCount();
    const std::size_t canvasBytes =
        std::max<std::size_t>(std::size_t(width()) * std::size_t(height()) * 4, 1);
    // The decoder itself holds up to two canvases of its own.
    const std::size_t budget = limits.maxCachedBytes / canvasBytes;
    const std::size_t affordable = budget > 2 ? budget - 2 : 0;
    std::size_t spacing = std::max<std::size_t>(std::size_t(std::ceil(std::sqrt(double(frames)))), 1);
    std::size_t recent = spacing;
    if ((frames + spacing - 1) / spacing + recent > affordable) {
        recent = affordable / 2;
        const std::size_t checkpoints = affordable - recent;
        spacing = std::max<std::size_t>((frames + checkpoints) / (checkpoints + 1), 1);
    }
    recent_.resize(recent);
    // A video resumes from a keyframe whatever canvas it is given: checkpoints would only hold memory.
    if (decoder_->decodesFromKeyframes())
        spacing = frames;
    checkpointSpacing_ = std::uint32_t(std::min<std::size_t>(spacing, std::max<std::uint32_t>(frames, 1)));
}

const Canvas* RandomAccessFrames::findRecent(std::uint32_t index) const {
    for (const RecentFrame& entry : recent_)
        if (entry.filled && entry.index == index)
            return &entry.canvas;
    return nullptr;
}

// Resumes at the checkpoint nearest below index unless the decoder already stands between it and index; true
// when it resumed.
Result<bool> RandomAccessFrames::moveDecoderTo(std::uint32_t index) {
    const std::uint32_t next = decoder_->nextIndex();
    auto checkpoint = checkpoints_.upper_bound(index);
    const bool haveCheckpoint = checkpoint != checkpoints_.begin();
    const std::uint32_t from = haveCheckpoint ? std::prev(checkpoint)->first : 0;
    if (decoderIntact_ && next <= index && next >= from)
        return false;
    const Status resumed = haveCheckpoint ? decoder_->resumeAt(from, std::prev(checkpoint)->second)
                                          : decoder_->resumeAt(0, Canvas(width(), height()));
    if (!resumed)
        return resumed;
    decoderIntact_ = true;
    return true;
}

Result<const Canvas*> RandomAccessFrames::composeAndKeep(bool keep) {
    const std::uint32_t index = decoder_->nextIndex();
    if (index % checkpointSpacing_ == 0 && index > 0 && !checkpoints_.contains(index))
        checkpoints_.emplace(index, decoder_->nextBase());
    Result<const Canvas*> composed = decoder_->composeNext();
    if (!composed)
        return composed;
    ++framesComposed_;
    if (!keep || recent_.empty())
        return composed;
    RecentFrame& slot = recent_[recentNext_];
    slot.filled = false;
    slot.canvas = **composed; // reuses the slot's storage
    slot.index = index;
    slot.filled = true;
    recentNext_ = (recentNext_ + 1) % recent_.size();
    return &slot.canvas;
}

std::size_t RandomAccessFrames::heldCanvasBytes() const {
    std::size_t bytes = 0;
    for (const auto& [index, canvas] : checkpoints_)
        bytes += canvas.byteCount();
    for (const RecentFrame& entry : recent_)
        bytes += entry.canvas.byteCount();
    return bytes;
}

void RandomAccessFrames::finishCheck() {
    decoder_->finishCheck();
    const std::uint32_t frames = frameCount();
    std::erase_if(checkpoints_, [frames](const auto& checkpoint) { return checkpoint.first >= frames; });
    for (RecentFrame& entry : recent_)
        entry.filled = entry.filled && entry.index < frames;
}

Result<const Canvas*> RandomAccessFrames::frame(std::uint32_t index) {
    return compose(index, true);
}

Result<const Canvas*> RandomAccessFrames::frameOnForwardWalk(std::uint32_t index) {
    return compose(index, index + 1 == frameCount());
}

Result<const Canvas*> RandomAccessFrames::compose(std::uint32_t index, bool keep) {
    if (index >= frameCount())
        return Failure{ImagingError::FrameOutOfRange,
                       {},
                       "frame " + std::to_string(index + 1) + " of " + std::to_string(frameCount()) +
                           " frames"};
    if (const Canvas* kept = findRecent(index))
        return kept;
    try {
        // Going back to a checkpoint is what a step back does, and the frames on the way are those the next
        // steps back ask for; going on forward, as a jump to the end or playback does, passes them by, and
        // copying each into fresh memory cost a jump over a 1080p file half its time. Frames that would leave
        // the ring again before index is reached are never worth copying into it.
        const Result<bool> resumed = moveDecoderTo(index);
        if (!resumed)
            return resumed.failure();
        const bool steppingBack = resumed.value();
        while (decoder_->nextIndex() < index) {
            Result<const Canvas*> passed =
                composeAndKeep(steppingBack && index - decoder_->nextIndex() <= recent_.size());
            if (!passed)
                return passed;
        }
        return composeAndKeep(keep);
    } catch (const std::bad_alloc&) { // not an edge: marks the decoder half-made and rethrows
        // The decoder may have stopped halfway through a frame; the next request starts it afresh from a
        // checkpoint, while the frames kept so far are whole and stay.
        decoderIntact_ = false;
        throw;
    }
}

} // namespace framesmith::imaging
