#pragma once

#include "GifFrameDecoder.h"
#include "GifIndex.h"
#include "WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace framesmith::imaging {

// Frames' pixel data turned into palette indices by the run's workers, a few frames ahead of a walk forward
// through the frames: a frame's codes can be followed as soon as the index has found them, so the caller
// only draws the indices, in order, while the frames after it are decoded beside it. A frame no worker has
// started when the caller needs it is decoded by the caller.
class GifDecodingAhead {
  public:
    struct Decoded {
        const std::uint8_t* indices = nullptr;
        std::size_t arrived = 0; // as GifFrameDecoder::decode() counts them
    };

    // bytes and pool must outlive this object; up to depth frames are decoded or taken at once.
    GifDecodingAhead(std::span<const std::uint8_t> bytes, WorkerPool& pool, std::size_t depth);
    // Waits for the frames being decoded.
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
    // Written by its task, read once the task is waited for.
    struct Slot {
        explicit Slot(std::span<const std::uint8_t> bytes) : decoder(bytes) {}
        GifFrameDecoder decoder;
        TaskGroup task;
        std::uint32_t index = 0;
        std::size_t arrived = 0;
        bool outOfMemory = false;
    };

    // Has slot decode the next frame in order, if there is one.
    void queue(Slot& slot);
    void waitForAll();

    WorkerPool& pool_;
    std::vector<GifFrameRecord> records_; // copied: the decoder's index may be replaced meanwhile
    std::vector<std::unique_ptr<Slot>> slots_;
    std::deque<Slot*> ahead_; // queued or decoded, in frame order
    std::uint32_t nextQueued_ = 0;
    std::uint32_t nextTaken_ = 0;
    Slot* taken_ = nullptr;
};

} // namespace framesmith::imaging
