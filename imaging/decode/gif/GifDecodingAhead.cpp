/*
 * Worker threads and one consumer pass frames through a fixed ring of slots, each with its own
 * decoder, so that decoding itself needs no lock. start() queues frames into free slots, run()
 * decodes the lowest queued index, and take() hands results out in order, freeing each slot one
 * call later. The mutex guards slot states, counters and records; a generation number tells
 * current work from work that start() abandoned.
 */
#include "GifDecodingAhead.h"

#include <algorithm>
#include <new>

namespace framesmith::imaging {

GifDecodingAhead::GifDecodingAhead(std::span<const std::uint8_t> bytes, unsigned threads, std::size_t depth) {
    slots_.reserve(depth);
    for (std::size_t slot = 0; slot < depth; ++slot)
        slots_.emplace_back(bytes);
    // The slots must all exist by now: threads and taken_ hold pointers into the vector, so it may
    // not grow later.
    for (unsigned thread = 0; thread < threads; ++thread)
        threads_.emplace_back([this] { run(); });
}

GifDecodingAhead::~GifDecodingAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void GifDecodingAhead::start(const std::vector<GifFrameRecord>& records, std::uint32_t first) {
    {
        const std::lock_guard lock(mutex_);
        records_ = records;
        ++generation_;
        nextQueued_ = first;
        nextTaken_ = first;
        taken_ = nullptr;
        // A slot being decoded is freed by its thread, which sees the generation it was queued for is past.
        for (Slot& slot : slots_)
            if (slot.state != SlotState::Decoding)
                slot.state = SlotState::Free;
        queueFreeSlots();
    }
    work_.notify_all();
}

// With three slots and first = 5, frames 5, 6 and 7 are queued; frame 8 follows once the slot of 5
// is freed.
void GifDecodingAhead::queueFreeSlots() {
    for (Slot& slot : slots_) {
        if (slot.state != SlotState::Free || nextQueued_ >= records_.size())
            continue;
        slot.index = nextQueued_++;
        slot.generation = generation_;
        slot.state = SlotState::Queued;
    }
}

GifDecodingAhead::Slot* GifDecodingAhead::slotOf(std::uint32_t index) {
    for (Slot& slot : slots_)
        if (slot.generation == generation_ && slot.state != SlotState::Free && slot.index == index)
            return &slot;
    return nullptr;
}

GifDecodingAhead::Decoded GifDecodingAhead::take() {
    std::unique_lock lock(mutex_);
    // The caller may read the previous frame's indices until this call, so its slot is reused only
    // now.
    if (taken_) {
        taken_->state = SlotState::Free;
        taken_ = nullptr;
        queueFreeSlots();
        work_.notify_all();
    }
    Slot* slot = nullptr;
    // Needs a frame left in the order: past the last record no slot ever matches and the wait does
    // not end.
    ready_.wait(lock, [&] {
        slot = slotOf(nextTaken_);
        return slot && slot->state == SlotState::Ready;
    });
    ++nextTaken_;
    taken_ = slot;
    // The counters have already moved on, so after a throw the next take() frees this slot and
    // continues with the following frame.
    if (slot->outOfMemory)
        throw std::bad_alloc();
    return {slot->decoder.indices(), slot->arrived};
}

void GifDecodingAhead::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot* slot = nullptr;
        work_.wait(lock, [&] {
            if (stopping_)
                return true;
            // The earliest frame first: it is the one waited for.
            for (Slot& candidate : slots_)
                if (candidate.state == SlotState::Queued && (!slot || candidate.index < slot->index))
                    slot = &candidate;
            return slot != nullptr;
        });
        if (stopping_)
            return;
        slot->state = SlotState::Decoding;
        // Copied under the lock, since start() may replace records_ during the decoding.
        const GifFrameRecord record = records_[slot->index];
        lock.unlock();
        std::size_t arrived = 0;
        bool outOfMemory = false;
        try {
            arrived = slot->decoder.decode(record);
        } catch (const std::bad_alloc&) { // not an edge: handed to the thread that takes the frame
            outOfMemory = true;
        }
        lock.lock();
        slot->arrived = arrived;
        slot->outOfMemory = outOfMemory;
        // start() passed over this slot while it was decoding, so a stale one is freed and
        // refilled here.
        slot->state = slot->generation == generation_ ? SlotState::Ready : SlotState::Free;
        if (slot->state == SlotState::Free)
            queueFreeSlots();
        ready_.notify_all();
        work_.notify_all();
    }
}

} // namespace framesmith::imaging
