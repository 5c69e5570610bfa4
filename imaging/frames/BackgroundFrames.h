#pragma once

#include "DecodeLimits.h"
#include "Image.h"
#include "ImagingError.h"

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace framesmith::imaging {

// Frames of one file composed on a thread of their own, whole or as thumbnails, so that a window asking for
// them never waits. The thread opens the file itself, on the first request, and keeps an image of its own:
// no object of the caller's is touched from it.
class BackgroundFrames {
  public:
    struct Composed {
        std::uint32_t index = 0;
        bool thumbnail = false; // a thumbnail request's answer, not the whole frame
        QImage image;           // null when the frame could not be composed
        Failure failure;        // why not
    };
    // Called on the thread, once for every request served.
    using Deliver = std::function<void(Composed)>;

    // shared, when it holds an image, is the file opened already (Image::twin()); without one the thread
    // opens path itself.
    BackgroundFrames(std::filesystem::path path, Deliver deliver, DecodeLimits limits = {},
                     Image shared = {});
    // Waits for the frame in hand, if any; requests not yet started are dropped.
    ~BackgroundFrames();
    BackgroundFrames(const BackgroundFrames&) = delete;
    BackgroundFrames& operator=(const BackgroundFrames&) = delete;

    // Frame index whole; replaces a frame asked for earlier and not yet started. Served before thumbnails.
    void requestFrame(std::uint32_t index);
    // Frame index scaled down to fit bound, after the frames and thumbnails asked for earlier.
    void requestThumbnail(std::uint32_t index, QSize bound);
    // Drops the thumbnails not yet started, for rows scrolled out of view.
    void dropThumbnailRequests();

  private:
    struct ThumbnailRequest {
        std::uint32_t index = 0;
        QSize bound;
    };

    void run();

    const std::filesystem::path path_;
    const Deliver deliver_;
    const DecodeLimits limits_;
    Image shared_; // given to the thread at its start
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::uint32_t> frameWanted_;
    std::deque<ThumbnailRequest> thumbnailsWanted_;
    bool stopping_ = false;
    std::thread thread_; // last: started once everything it uses is there
};

} // namespace framesmith::imaging
