#include "BackgroundFrames.h"

#include "CanvasImage.h"
#include "Image.h"

#include <new>

namespace framesmith::imaging {

BackgroundFrames::BackgroundFrames(WorkerPool& pool, std::filesystem::path path, Deliver deliver,
                                   DecodeLimits limits, Image shared)
    : pool_(pool), path_(std::move(path)), deliver_(std::move(deliver)), limits_(limits) {
    if (shared.hasImage())
        image_ = std::move(shared);
}

BackgroundFrames::~BackgroundFrames() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    pool_.wait(serving_);
}

void BackgroundFrames::requestFrame(std::uint32_t index) {
    const std::lock_guard lock(mutex_);
    frameWanted_ = index;
    serveLocked();
}

void BackgroundFrames::requestThumbnail(std::uint32_t index, QSize bound) {
    const std::lock_guard lock(mutex_);
    thumbnailsWanted_.push_back({index, bound});
    serveLocked();
}

void BackgroundFrames::dropThumbnailRequests() {
    const std::lock_guard lock(mutex_);
    thumbnailsWanted_.clear();
}

// The task in hand is the only one until it is delivered: the requests are served one after another.
void BackgroundFrames::serveLocked() {
    if (taskQueued_ || stopping_ || (!frameWanted_ && thumbnailsWanted_.empty()))
        return;
    taskQueued_ = true;
    pool_.submit(serving_, [this] { serveOne(); });
}

void BackgroundFrames::serveOne() {
    std::uint32_t index = 0;
    std::optional<QSize> thumbnailBound;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || (!frameWanted_ && thumbnailsWanted_.empty())) {
            taskQueued_ = false;
            return;
        }
        if (frameWanted_) {
            index = *frameWanted_;
            frameWanted_.reset();
        } else {
            index = thumbnailsWanted_.front().index;
            thumbnailBound = thumbnailsWanted_.front().bound;
            thumbnailsWanted_.pop_front();
        }
    }
    deliver_(compose(index, thumbnailBound));
    const std::lock_guard lock(mutex_);
    taskQueued_ = false;
    serveLocked();
}

BackgroundFrames::Composed BackgroundFrames::compose(std::uint32_t index,
                                                     std::optional<QSize> thumbnailBound) {
    Composed composed;
    composed.index = index;
    composed.thumbnail = thumbnailBound.has_value();
    composed.bound = thumbnailBound.value_or(QSize());
    // Opened here, by a worker, so that even reading the file keeps off the caller's thread.
    if (!image_)
        image_ = Image::load(path_, limits_);
    // Frames past a bad code that the check found are no longer the file's.
    if (image_->checkDone())
        static_cast<void>(image_->finishCheck());
    try {
        // A thumbnail's frame is not kept: a row in view asks for it once.
        const Status selected = composed.thumbnail
                                    ? image_->selectActiveFrameInPassing(frameDimensionTime, index)
                                    : image_->selectActiveFrame(frameDimensionTime, index);
        const Canvas* frame = image_->activeFrame();
        if (!image_->hasImage())
            composed.failure = image_->loadFailure();
        else if (!selected)
            composed.failure = Failure{selected.error, selected.detail};
        else if (!frame)
            composed.failure = Failure{ImagingError::OutOfMemory, {}};
        else
            composed.image = composed.thumbnail ? thumbnail(*frame, *thumbnailBound) : copyToImage(*frame);
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        composed.image = QImage();
        composed.failure = Failure{ImagingError::OutOfMemory, {}};
    }
    return composed;
}

} // namespace framesmith::imaging
