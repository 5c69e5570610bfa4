#include "FramesAhead.h"

#include "CanvasImage.h"
#include "FrameStream.h"

#include <algorithm>
#include <new>

namespace framesmith::imaging {

FramesAhead::FramesAhead(std::filesystem::path path, std::uint32_t first, std::function<void()> ready,
                         std::size_t depth, DecodeLimits limits, std::unique_ptr<AnimationDecoder> opened)
    : path_(std::move(path)), first_(first), ready_(std::move(ready)),
      depth_(std::max<std::size_t>(depth, 1)), limits_(limits), opened_(std::move(opened)),
      thread_([this] { run(); }) {}

FramesAhead::~FramesAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    thread_.join();
}

std::optional<FramesAhead::Frame> FramesAhead::take() {
    std::optional<Frame> frame;
    {
        const std::lock_guard lock(mutex_);
        if (frames_.empty())
            return std::nullopt;
        frame = std::move(frames_.front());
        frames_.pop_front();
    }
    room_.notify_all();
    return frame;
}

bool FramesAhead::ended() {
    const std::lock_guard lock(mutex_);
    return readingDone_ && frames_.empty();
}

std::optional<Failure> FramesAhead::failure() {
    const std::lock_guard lock(mutex_);
    return failure_;
}

void FramesAhead::run() {
    std::uint32_t plays = 0; // 0 until the file says how often it plays
    for (bool firstPlay = true;; firstPlay = false) {
        try {
            if (!readPlay(firstPlay, plays))
                break;
        } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
            const std::lock_guard lock(mutex_);
            failure_ = Failure{ImagingError::OutOfMemory, {}};
            break;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        readingDone_ = true;
    }
    ready_();
}

// One pass through the file; false when there is to be no further one.
bool FramesAhead::readPlay(bool firstPlay, std::uint32_t& plays) {
    // The stream reads forward only: every play starts it again, from the file opened already where there is
    // one (a 25 MB GIF read and checked again took 150 ms before its first frame played).
    std::unique_ptr<AnimationDecoder> twin = opened_ ? opened_->twin() : nullptr;
    Result<FrameStream> opened =
        twin ? Result<FrameStream>(FrameStream(std::move(twin))) : FrameStream::open(path_, limits_);
    if (!opened) {
        const std::lock_guard lock(mutex_);
        failure_ = opened.failure();
        return false;
    }
    FrameStream& stream = opened.value();
    const LoopInfo loop = stream.loop();
    std::uint32_t index = 0;
    for (; const Canvas* canvas = stream.next(); ++index) {
        if (firstPlay && index < first_)
            continue;
        if (!put(Frame{index, copyToImage(*canvas), stream.frameInfo(index).playedDelaySeconds()}))
            return false;
    }
    ++plays;
    // A file without frames would otherwise be opened again for ever.
    return index > 0 && (loop.plays == 0 || plays < loop.plays);
}

bool FramesAhead::put(Frame frame) {
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return stopping_ || frames_.size() < depth_; });
        if (stopping_)
            return false;
        frames_.push_back(std::move(frame));
    }
    ready_();
    return true;
}

} // namespace framesmith::imaging
