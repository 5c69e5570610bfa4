#pragma once

#include "DecodeLimits.h"
#include "Image.h"
#include "ImagingError.h"
#include "WorkerPool.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace framesmith::imaging {

// Frames of one file composed by a pool's workers, whole or as thumbnails, so that a window asking for them
// never waits: one request a task, one task at a time, in the order the requests are served. The first task
// opens the file itself and keeps an image of its own for those after it: no object of the caller's is
// touched from them.
class BackgroundFrames {
  public:
    struct Composed {
        std::uint32_t index = 0;
        bool thumbnail = false; // a thumbnail request's answer, not the whole frame
        QSize bound;            // the one a thumbnail was asked to fit
        QImage image;           // null when the frame could not be composed
        Failure failure;        // why not
    };
    // Called on a worker, once for every request served.
    using Deliver = std::function<void(Composed)>;

    // shared, when it holds an image, is the file opened already (Image::twin()); without one the first task
    // opens path itself. pool must outlive this object.
    BackgroundFrames(WorkerPool& pool, std::filesystem::path path, Deliver deliver, DecodeLimits limits = {},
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

    // Hands the next request to the pool unless one is with it already. Called with the mutex held.
    void serveLocked();
    // The task: the request served first now, then the next one handed on.
    void serveOne();
    Composed compose(std::uint32_t index, std::optional<QSize> thumbnailBound);

    WorkerPool& pool_;
    const std::filesystem::path path_;
    const Deliver deliver_;
    const DecodeLimits limits_;
    std::optional<Image> image_; // for the tasks alone, one at a time; opened by the first
    TaskGroup serving_;
    std::mutex mutex_;
    std::optional<std::uint32_t> frameWanted_;
    std::deque<ThumbnailRequest> thumbnailsWanted_;
    bool taskQueued_ = false; // queued or running
    bool stopping_ = false;
};

} // namespace framesmith::imaging
