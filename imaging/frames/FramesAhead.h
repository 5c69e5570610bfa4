#pragma once

#include "AnimationDecoder.h"
#include "DecodeLimits.h"
#include "FrameStream.h"
#include "ImagingError.h"
#include "WorkerPool.h"

#include <QImage>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace framesmith::imaging {

// An animation's frames in playing order, read by a pool's workers with the sequential reader (a frame a
// task, one task at a time) and kept a few frames ahead of the caller, so that playing keeps pace even where
// composing a frame takes a good part of its delay. Plays the file through as often as its loop count says,
// as browsers do.
class FramesAhead {
  public:
    struct Frame {
        std::uint32_t index = 0;
        QImage image;
        double delaySeconds = 0; // as browsers play it (FrameInfo::playedDelaySeconds)
    };

    // From frame first on; each time the file's end is reached counts as one play. ready is called on a
    // worker whenever a frame has been added or the reading has ended.
    // opened, when given, is the file opened already: each play streams a twin of it instead of reading the
    // file again. pool must outlive this object.
    FramesAhead(WorkerPool& pool, std::filesystem::path path, std::uint32_t first,
                std::function<void()> ready, std::size_t depth = 3, DecodeLimits limits = {},
                std::unique_ptr<AnimationDecoder> opened = nullptr);
    // Stops the reading, after the frame in hand.
    ~FramesAhead();
    FramesAhead(const FramesAhead&) = delete;
    FramesAhead& operator=(const FramesAhead&) = delete;

    // The next frame, when it has been read.
    std::optional<Frame> take();
    // True once every frame to be played has been taken, or reading failed.
    bool ended();
    // Why reading stopped early, if it did.
    std::optional<Failure> failure();

  private:
    // Hands the next frame's reading to the pool unless it is with it already, or there is no room for it.
    // Called with the mutex held.
    void readLocked();
    // The task: reads the next frame, or ends the reading, then hands on the next frame's.
    void readOne();
    // The next frame to be played, opening the file again for each play; none once played through.
    std::optional<Frame> nextFrame();
    bool openPlay();

    WorkerPool& pool_;
    const std::filesystem::path path_;
    const std::uint32_t first_;
    const std::function<void()> ready_;
    const std::size_t depth_;
    const DecodeLimits limits_;
    // For the tasks alone, one at a time.
    const std::unique_ptr<AnimationDecoder> opened_;
    std::optional<FrameStream> stream_; // the play under way
    std::uint32_t streamIndex_ = 0;     // of the frame the stream gives next
    std::uint32_t plays_ = 0;           // ended so far
    TaskGroup reading_;
    std::mutex mutex_;
    std::deque<Frame> frames_;
    bool taskQueued_ = false; // queued or running
    bool readingDone_ = false;
    bool stopping_ = false;
    std::optional<Failure> failure_;
};

} // namespace framesmith::imaging
