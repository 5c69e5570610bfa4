#include "GifAnimation.h"

#include "BackgroundCheck.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace framesmith::imaging {

namespace {

// Frames of this size gain from being decoded ahead even where no worker is idle: the caller that finds one
// not started yet decodes it itself, and following a big frame's codes takes about as long as drawing it.
// Smaller frames are handed off only to workers that would otherwise wait.
constexpr std::size_t smallestAlwaysAhead = std::size_t(1) << 18;

// Frames this small decode in less time than handing them to a worker and back takes.
constexpr std::size_t smallestHandedOff = std::size_t(1) << 15;

// Frames are handed off or not for the whole walk: most animations that draw small frames over a big
// canvas (a figure moving over a still background) draw big ones only now and then.
std::size_t meanFramePixels(const GifIndex& index) {
    if (index.frames.empty())
        return 0;
    std::uint64_t pixels = 0;
    for (const GifFrameRecord& frame : index.frames)
        pixels += std::uint64_t(frame.width) * std::uint64_t(frame.height);
    return std::size_t(pixels / index.frames.size());
}

// Frames decoded ahead of the one taken, at most: a few workers keep a 1080p walk fed, since drawing, not
// following codes, is then what it waits for.
constexpr unsigned mostFramesAhead = 3;

} // namespace

GifAnimation::GifAnimation(FileContent bytes, GifIndex index, const DecodeLimits& limits)
    : GifAnimation(std::make_shared<const FileContent>(std::move(bytes)), std::move(index), nullptr,
                   limits.pool) {
    if (index_.laterFramesUnchecked)
        // Every frame's codes followed; the thread reads only the bytes, which it shares, and makes an index
        // of its own.
        check_ = std::make_shared<IndexCheck>([bytes = bytes_, limits](const std::atomic<bool>& stop) {
            return indexGif(*bytes, limits, PixelCheck::EveryFrame, &stop);
        });
}

GifAnimation::GifAnimation(SharedBytes bytes, GifIndex index, std::shared_ptr<IndexCheck> check,
                           WorkerPool* pool)
    : bytes_(std::move(bytes)), index_(std::move(index)), check_(std::move(check)), frameDecoder_(*bytes_),
      composer_(*bytes_, index_.width, index_.height), pool_(pool),
      meanFramePixels_(meanFramePixels(index_)) {}

const Canvas& GifAnimation::composeFrame() {
    const std::uint32_t index = nextIndex_++;
    const GifDecodingAhead::Decoded decoded = decode(index);
    return composer_.compose(index_.frames[index], decoded.indices, decoded.arrived);
}

// A frame right after the one decoded last is a walk forward: from there on the frames after it are decoded
// by the run's workers meanwhile, where it has any beside the caller's and handing frames off gains.
GifDecodingAhead::Decoded GifAnimation::decode(std::uint32_t index) {
    const bool walking = lastDecoded_ && index == *lastDecoded_ + 1;
    lastDecoded_ = index;
    if (walking && worthDecodingAhead()) {
        if (!decodingAhead_)
            decodingAhead_ = std::make_unique<GifDecodingAhead>(
                *bytes_, *pool_, std::min(pool_->threadCount(), mostFramesAhead) + 1);
        if (decodingAhead_->nextIndex() != index)
            decodingAhead_->start(index_.frames, index);
        return decodingAhead_->take();
    }
    const std::size_t arrived = frameDecoder_.decode(index_.frames[index]);
    return {frameDecoder_.indices(), arrived};
}

bool GifAnimation::worthDecodingAhead() const {
    if (decodingAhead_)
        return true;
    if (!pool_ || pool_->threadCount() < 2)
        return false;
    if (meanFramePixels_ < smallestHandedOff)
        return false;
    return meanFramePixels_ >= smallestAlwaysAhead || pool_->hasIdleWorker();
}

FrameInfo GifAnimation::frameInfo(std::uint32_t index) const {
    const GifFrameRecord& record = index_.frames[index];
    return FrameInfo{record.left, record.top,      record.width, record.height, record.delayCentiseconds,
                     100,         record.disposal, Blend::Over};
}

void GifAnimation::resumeFrom(std::uint32_t index, const Canvas& base) {
    composer_.resumeFrom(base);
    nextIndex_ = index;
}

bool GifAnimation::checkDone() const {
    return !check_ || check_->done();
}

void GifAnimation::finishCheck() {
    if (!check_)
        return;
    try {
        const Result<GifIndex>& checked = check_->outcome();
        // It fails only where the first frame, which the open checked alike, failed; or for lack of memory.
        if (checked)
            index_ = checked.value();
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        // Unchecked frames still decode safely, stopping at a bad code: only the count may be too high.
    }
    check_.reset();
}

std::unique_ptr<AnimationDecoder> GifAnimation::twin() const {
    return std::unique_ptr<AnimationDecoder>(new GifAnimation(bytes_, index_, check_, pool_));
}

} // namespace framesmith::imaging
