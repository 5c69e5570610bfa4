/*
 * Decodes an animation on pool workers into a short queue that the caller empties. One task reads
 * one frame: readLocked() submits it, readOne() decodes it outside the mutex, queues the result
 * and submits the next, so the chain runs until depth_ frames are waiting, and take() starts it
 * again. The mutex guards the queue and the flags, while the stream and its counters belong to the
 * running task.
 */
#include "FramesAhead.h"

#include "CanvasImage.h"
#include "FrameStream.h"

#include <algorithm>
#include <new>

namespace framesmith::imaging {

FramesAhead::FramesAhead(WorkerPool& pool, std::filesystem::path path, std::uint32_t first,
                         std::function<void()> ready, std::size_t depth, DecodeLimits limits,
                         std::unique_ptr<AnimationDecoder> opened)
    : pool_(pool), path_(std::move(path)), first_(first), ready_(std::move(ready)),
      depth_(std::max<std::size_t>(depth, 1)), limits_(limits), opened_(std::move(opened)) {
    const std::lock_guard lock(mutex_);
    readLocked();
}

FramesAhead::~FramesAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Waited for without the mutex, since a running task needs it to finish. With stopping_ set,
    // readLocked() submits nothing more, so the group can run empty.
    pool_.wait(reading_);
}

std::optional<FramesAhead::Frame> FramesAhead::take() {
    const std::lock_guard lock(mutex_);
    // Empty means either not read yet or finished; ended() tells which.
    if (frames_.empty())
        return std::nullopt;
    std::optional<Frame> frame = std::move(frames_.front());
    frames_.pop_front();
    readLocked();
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

void FramesAhead::readLocked() {
    if (taskQueued_ || stopping_ || readingDone_ || frames_.size() >= depth_)
        return;
    taskQueued_ = true;
    pool_.submit(reading_, [this] { readOne(); });
}

void FramesAhead::readOne() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            taskQueued_ = false;
            return;
        }
    }
    std::optional<Frame> frame;
    std::optional<Failure> failure;
    try {
        frame = nextFrame();
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        failure = Failure{ImagingError::OutOfMemory, {}};
    }
    {
        const std::lock_guard lock(mutex_);
        taskQueued_ = false;
        // A failure to open is in failure_ already, put there by openPlay(), and must not be
        // cleared here.
        if (failure)
            failure_ = failure;
        if (frame)
            frames_.push_back(std::move(*frame));
        else
            readingDone_ = true;
        readLocked();
    }
    // Called after the mutex is released, so ready_ may itself call take().
    ready_();
}

std::optional<FramesAhead::Frame> FramesAhead::nextFrame() {
    for (;;) {
        if (!stream_ && !openPlay())
            return std::nullopt;
        while (const Canvas* canvas = stream_->next()) {
            const std::uint32_t index = streamIndex_++;
            // Only the first play skips: with first_ 3, five frames and a loop count of 2, the
            // caller gets 3, 4, 0, 1, 2, 3, 4. The stream still has to run through the skipped
            // frames.
            if (plays_ == 0 && index < first_)
                continue;
            return Frame{index, copyToImage(*canvas), stream_->frameInfo(index).playedDelaySeconds()};
        }
        const LoopInfo loop = stream_->loop();
        ++plays_;
        stream_.reset();
        // A file without frames would otherwise be opened again for ever.
        if (streamIndex_ == 0 || (loop.plays != 0 && plays_ >= loop.plays))
            return std::nullopt;
    }
}

// The stream reads forward only: every play starts it again, from the file opened already where there is one
// (a 25 MB GIF read and checked again took 150 ms before its first frame played).
bool FramesAhead::openPlay() {
    std::unique_ptr<AnimationDecoder> twin = opened_ ? opened_->twin() : nullptr;
    Result<FrameStream> opened =
        twin ? Result<FrameStream>(FrameStream(std::move(twin))) : FrameStream::open(path_, limits_);
    if (!opened) {
        const std::lock_guard lock(mutex_);
        failure_ = opened.failure();
        return false;
    }
    stream_ = std::move(opened.value());
    streamIndex_ = 0;
    return true;
}

} // namespace framesmith::imaging
