#pragma once

#include "AnimationDecoder.h"
#include "DecodeLimits.h"
#include "ImagingError.h"

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace framesmith::imaging {

// An animation's frames in playing order, read on a thread of their own with the sequential reader and kept a
// few frames ahead of the caller, so that playing keeps pace even where composing a frame takes a good part
// of its delay. Plays the file through as often as its loop count says, as browsers do.
class FramesAhead {
  public:
    struct Frame {
        std::uint32_t index = 0;
        QImage image;
        double delaySeconds = 0; // as browsers play it (FrameInfo::playedDelaySeconds)
    };

    // From frame first on; each time the file's end is reached counts as one play. ready is called on the
    // thread whenever a frame has been added or the reading has ended.
    // opened, when given, is the file opened already: each play streams a twin of it instead of reading the
    // file again.
    FramesAhead(std::filesystem::path path, std::uint32_t first, std::function<void()> ready,
                std::size_t depth = 3, DecodeLimits limits = {},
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
    void run();
    bool readPlay(bool firstPlay, std::uint32_t& plays);
    bool put(Frame frame);

    const std::filesystem::path path_;
    const std::uint32_t first_;
    const std::function<void()> ready_;
    const std::size_t depth_;
    const DecodeLimits limits_;
    const std::unique_ptr<AnimationDecoder> opened_; // only the thread reads it
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<Frame> frames_;
    bool readingDone_ = false;
    bool stopping_ = false;
    std::optional<Failure> failure_;
    std::thread thread_; // last: started once everything it uses is there
};

} // namespace framesmith::imaging
