#pragma once

#include "GifFrameDecoder.h"
#include "GifIndex.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace framesmith::imaging {

// Frames' pixel data turned into palette indices on threads of their own, a few frames ahead of a walk
// forward through the frames: following a big frame's codes takes about as long as drawing its indices, so
// the two go side by side instead of one after the other.
class GifDecodingAhead {
  public:
    struct Decoded {
        const std::uint8_t* indices = nullptr;
        std::size_t arrived = 0; // as GifFrameDecoder::decode() counts them
    };

    // bytes must outlive this object; threads decode up to depth frames ahead.
    GifDecodingAhead(std::span<const std::uint8_t> bytes, unsigned threads, std::size_t depth);
    // Waits for the frames being decoded; those queued are dropped.
    ~GifDecodingAhead();
    GifDecodingAhead(const GifDecodingAhead&) = delete;
    GifDecodingAhead& operator=(const GifDecodingAhead&) = delete;

    // Decodes records[first], records[first + 1], ... in that order from now on, dropping what was under way.
    void start(const std::vector<GifFrameRecord>& records, std::uint32_t first);
    // The frame next in that order, once decoded; valid until the next take() or start(). Throws
    // std::bad_alloc when memory ran out decoding it, as decoding it here would have.
    Decoded take();
    // The frame take() gives next.
    std::uint32_t nextIndex() const { return nextTaken_; }

  private:
    enum class SlotState { Free, Queued, Decoding, Ready };
    struct Slot {
        explicit Slot(std::span<const std::uint8_t> bytes) : decoder(bytes) {}
        GifFrameDecoder decoder;
        std::uint32_t index = 0;
        std::uint64_t generation = 0;
        std::size_t arrived = 0;
        bool outOfMemory = false;
        SlotState state = SlotState::Free;
    };

    void run();
    // Gives free slots the next frames in order. Called with the mutex held.
    void queueFreeSlots();
    Slot* slotOf(std::uint32_t index);

    std::vector<GifFrameRecord> records_; // copied: the decoder's index may be replaced meanwhile
    std::vector<Slot> slots_;
    std::uint64_t generation_ = 0; // counts start() calls: a slot decoded for an earlier one is dropped
    std::uint32_t nextQueued_ = 0;
    std::uint32_t nextTaken_ = 0;
    Slot* taken_ = nullptr;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable work_;     // a slot was queued, or stopping
    std::condition_variable ready_;    // a slot was decoded or freed
    std::vector<std::thread> threads_; // last: started once everything they use is there
};

} // namespace framesmith::imaging
