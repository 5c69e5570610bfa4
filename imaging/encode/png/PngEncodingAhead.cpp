#include "PngEncodingAhead.h"

#include <algorithm>
#include <new>

namespace framesmith::imaging {

namespace {

// A frame in hand and one waiting for each worker keeps them busy while the caller composes the next, with
// few frame copies held.
constexpr std::size_t framesInHandPerThread = 2;

} // namespace

PngEncodingAhead::PngEncodingAhead(std::size_t maxBytes, WorkerPool* pool)
    : maxBytes_(maxBytes), pool_(pool),
      mostInHand_(std::size_t(pool ? pool->threadCount() : 1) * framesInHandPerThread),
      spareCanvases_(mostInHand_) {}

PngEncodingAhead::~PngEncodingAhead() {
    {
        const std::lock_guard lock(mutex_);
        queue_.clear();
    }
    if (pool_)
        pool_->wait(encodes_);
}

bool PngEncodingAhead::add(std::uint32_t index, const Canvas& frame, const PngCompression& compression) {
    const std::size_t bytes = frame.byteCount();
    std::unique_lock lock(mutex_);
    // A frame done leaves its copy's storage for the next; with no frame in hand, the budget is what it is.
    while (!full_ && framesInHand_ > 0 && !(framesInHand_ < mostInHand_ && roomLocked(bytes))) {
        lock.unlock();
        pool_->waitForOne(encodes_);
        lock.lock();
    }
    if (full_ || !roomLocked(bytes))
        return false;
    Job job{index, spareCanvases_.take(), compression};
    inHandBytes_ += bytes;
    ++framesInHand_;
    lock.unlock();
    try {
        job.frame = frame;
        lock.lock();
        queue_.push_back(std::move(job));
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        if (!lock.owns_lock())
            lock.lock();
        --framesInHand_;
        inHandBytes_ -= bytes;
        full_ = true;
        return false;
    }
    lock.unlock();
    if (pool_)
        pool_->submit(encodes_, [this] { encodeNext(); });
    else
        encodeNext();
    return true;
}

bool PngEncodingAhead::keep(std::uint32_t index, std::vector<std::uint8_t> png) {
    const std::lock_guard lock(mutex_);
    return keepLocked(index, std::move(png));
}

void PngEncodingAhead::finish() {
    if (pool_)
        pool_->wait(encodes_);
    const std::lock_guard lock(mutex_);
    // The next run of frames starts afresh; what this one kept still counts.
    full_ = false;
    spareCanvases_.clear();
}

std::optional<std::vector<std::uint8_t>> PngEncodingAhead::take(std::uint32_t index) {
    const std::lock_guard lock(mutex_);
    const auto kept = kept_.find(index);
    if (kept == kept_.end())
        return std::nullopt;
    std::vector<std::uint8_t> png = std::move(kept->second);
    keptBytes_ -= png.size();
    kept_.erase(kept);
    return png;
}

bool PngEncodingAhead::fitsLocked(std::size_t bytes) const {
    return keptBytes_ + inHandBytes_ + spareCanvases_.bytes() + bytes <= maxBytes_;
}

bool PngEncodingAhead::roomLocked(std::size_t bytes) const {
    return !spareCanvases_.empty() || fitsLocked(bytes);
}

bool PngEncodingAhead::keepLocked(std::uint32_t index, std::vector<std::uint8_t> png) {
    if (const auto earlier = kept_.find(index); earlier != kept_.end()) {
        keptBytes_ -= earlier->second.size();
        kept_.erase(earlier);
    }
    if (png.empty() || !fitsLocked(png.size())) {
        full_ = true;
        return false;
    }
    const std::size_t bytes = png.size();
    kept_.emplace(index, std::move(png));
    keptBytes_ += bytes;
    return true;
}

void PngEncodingAhead::encodeNext() {
    std::unique_lock lock(mutex_);
    if (queue_.empty()) // dropped unstarted
        return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // A frame that found no memory is not kept: encoded again when saved, where a failure can be told.
    Result<std::vector<std::uint8_t>> png = encodePng(job.frame, job.compression);
    lock.lock();
    --framesInHand_;
    try {
        keepLocked(job.index, png ? std::move(png.value()) : std::vector<std::uint8_t>{});
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        full_ = true;
    }
    inHandBytes_ -= job.frame.byteCount();
    spareCanvases_.keep(std::move(job.frame));
}

} // namespace framesmith::imaging
