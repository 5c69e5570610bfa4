/*
 * Serves requests for composed frames on one worker thread. Callers leave a request under the
 * mutex and wake the thread; run() takes one at a time, composes it outside the lock with an image
 * only the thread uses, and passes the result to the deliver callback. A whole frame has a single
 * slot, thumbnails have a queue, and the slot is looked at first.
 */
#include "BackgroundFrames.h"

#include "CanvasImage.h"
#include "Image.h"

#include <new>

namespace framesmith::imaging {

BackgroundFrames::BackgroundFrames(std::filesystem::path path, Deliver deliver, DecodeLimits limits,
                                   Image shared)
    : path_(std::move(path)), deliver_(std::move(deliver)), limits_(limits), shared_(std::move(shared)),
      thread_([this] { run(); }) {}

BackgroundFrames::~BackgroundFrames() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The callback can still run for the request in hand until this returns, so whatever it refers
    // to must outlive this object.
    thread_.join();
}

void BackgroundFrames::requestFrame(std::uint32_t index) {
    {
        const std::lock_guard lock(mutex_);
        // Asking for frame 5 and then 6 before the thread takes either composes 6 alone, with one
        // delivery for both calls.
        frameWanted_ = index;
    }
    wake_.notify_one();
}

void BackgroundFrames::requestThumbnail(std::uint32_t index, QSize bound) {
    {
        const std::lock_guard lock(mutex_);
        thumbnailsWanted_.push_back({index, bound});
    }
    wake_.notify_one();
}

void BackgroundFrames::dropThumbnailRequests() {
    const std::lock_guard lock(mutex_);
    thumbnailsWanted_.clear();
}

void BackgroundFrames::run() {
    std::optional<Image> image;
    // Read without the lock: only the constructor writes it, before the thread starts.
    if (shared_.hasImage())
        image = std::move(shared_);
    for (;;) {
        Composed composed;
        QSize thumbnailBound;
        {
            std::unique_lock lock(mutex_);
            // The condition also catches a request made before the thread got here, whose
            // notification nobody was waiting for.
            wake_.wait(lock, [this] { return stopping_ || frameWanted_ || !thumbnailsWanted_.empty(); });
            if (stopping_)
                return;
            if (frameWanted_) {
                composed.index = *frameWanted_;
                frameWanted_.reset();
            } else {
                composed.index = thumbnailsWanted_.front().index;
                composed.thumbnail = true;
                thumbnailBound = thumbnailsWanted_.front().bound;
                thumbnailsWanted_.pop_front();
            }
        }
        // Opened here, on the thread, so that even reading the file keeps off the caller's.
        if (!image)
            image = Image::load(path_, limits_);
        // Frames past a bad code that the check found are no longer the file's.
        if (image->checkDone())
            static_cast<void>(image->finishCheck());
        try {
            // A thumbnail's frame is not kept: a row in view asks for it once.
            const Status selected =
                composed.thumbnail ? image->selectActiveFrameInPassing(frameDimensionTime, composed.index)
                                   : image->selectActiveFrame(frameDimensionTime, composed.index);
            const Canvas* frame = image->activeFrame();
            // A file that failed to load also fails the selection, so the load's own reason is
            // looked at first.
            if (!image->hasImage())
                composed.failure = image->loadFailure();
            else if (!selected)
                composed.failure = Failure{selected.error, selected.detail};
            else if (!frame)
                composed.failure = Failure{ImagingError::OutOfMemory, {}};
            else
                composed.image = composed.thumbnail ? thumbnail(*frame, thumbnailBound) : copyToImage(*frame);
        } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
            composed.image = QImage();
            composed.failure = Failure{ImagingError::OutOfMemory, {}};
        }
        // The lock is released by now, so the callback may ask for further frames without a
        // deadlock.
        deliver_(std::move(composed));
    }
}

} // namespace framesmith::imaging
