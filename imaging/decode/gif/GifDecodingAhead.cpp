#include "GifDecodingAhead.h"

#include <new>
#include <utility>

namespace framesmith::imaging {

GifDecodingAhead::GifDecodingAhead(std::span<const std::uint8_t> bytes, WorkerPool& pool, std::size_t depth)
    : pool_(pool) {
    slots_.reserve(depth);
    for (std::size_t slot = 0; slot < depth; ++slot)
        slots_.push_back(std::make_unique<Slot>(bytes));
}

GifDecodingAhead::~GifDecodingAhead() {
    waitForAll();
}

void GifDecodingAhead::waitForAll() {
    for (const std::unique_ptr<Slot>& slot : slots_)
        pool_.wait(slot->task);
}

void GifDecodingAhead::start(const std::vector<GifFrameRecord>& records, std::uint32_t first) {
    // The frames of the walk before are decoded by now or soon: a jump is rare beside the steps of a walk.
    waitForAll();
    records_ = records;
    nextQueued_ = first;
    nextTaken_ = first;
    taken_ = nullptr;
    ahead_.clear();
    for (const std::unique_ptr<Slot>& slot : slots_)
        queue(*slot);
}

void GifDecodingAhead::queue(Slot& slot) {
    if (nextQueued_ >= records_.size())
        return;
    slot.index = nextQueued_++;
    ahead_.push_back(&slot);
    pool_.submit(slot.task, [&slot, record = records_[slot.index]] {
        try {
            slot.arrived = slot.decoder.decode(record);
            slot.outOfMemory = false;
        } catch (const std::bad_alloc&) { // not an edge: handed to the thread that takes the frame
            slot.outOfMemory = true;
        }
    });
}

GifDecodingAhead::Decoded GifDecodingAhead::take() {
    if (taken_)
        queue(*std::exchange(taken_, nullptr));
    Slot& slot = *ahead_.front();
    ahead_.pop_front();
    pool_.wait(slot.task);
    ++nextTaken_;
    taken_ = &slot;
    if (slot.outOfMemory)
        throw std::bad_alloc();
    return {slot.decoder.indices(), slot.arrived};
}

} // namespace framesmith::imaging
