#pragma once

#include "AnimationSource.h"
#include "FrameArrays.h"
#include "FrameStream.h"
#include "RandomAccessFrames.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace framesmith::python {

// One frame as --info --json tells it, from the index alone.
struct FrameFacts {
    std::uint32_t index = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::uint32_t delayNumerator = 0;
    std::uint32_t delayDenominator = 1;
    double delaySeconds = 0;
    double playedDelaySeconds = 0;
    double playedStartSeconds = 0;
    std::string disposal;
    std::string blend;
};

// How often the animation plays: the file's own count (None without one) and browsers' (0: forever).
struct LoopCount {
    std::optional<std::uint32_t> stored;
    std::uint32_t plays = 1;
};

// The frames of one source in order, each composed once, as a Python iterator.
class FrameIterator {
  public:
    FrameIterator(imaging::FrameStream stream, FrameLayout layout, imaging::WorkerPool* pool);
    pybind11::array_t<std::uint8_t> next();

  private:
    imaging::FrameStream stream_;
    FrameLayout layout_;
    imaging::WorkerPool* pool_; // the animation's, for compositing big frames over a background in bands
    std::shared_ptr<SharedSpareCanvases> spares_ = std::make_shared<SharedSpareCanvases>();
    // Two threads may share an iterator: each takes the next frame in turn. Taken only with the GIL released.
    std::mutex mutex_;
    std::uint32_t nextIndex_ = 0;
};

// An opened source: its facts at once from its index, its frames on request, composed with the GIL released.
// Calls from several Python threads take turns on the random access it keeps; each iteration has a stream of
// its own.
class Animation {
  public:
    // Opens source within a memory budget of budgetBytes, a GIF's frames decoded ahead by threads workers;
    // frames come in layout unless a call asks for another.
    Animation(AnimationSource source, std::uint64_t budgetBytes, unsigned threads, FrameLayout layout);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t frameCount() const { return frameCount_; }
    const std::string& format() const { return format_; }
    const LoopCount& loop() const { return loop_; }
    const std::optional<std::string>& damage() const { return damage_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    const std::vector<FrameFacts>& frames() const { return frames_; }
    const pybind11::dict& info() const { return info_; }
    const FrameLayout& layout() const { return layout_; }

    std::unique_ptr<FrameIterator> iterate(const FrameLayout& layout);
    pybind11::array_t<std::uint8_t> frame(std::int64_t index, const FrameLayout& layout);
    // Frames in increasing order come from a stream of their own, each composed once from the first frame on
    // (a video's or an AVIF's from the keyframe before), unless they are to come from the checkpoints of
    // random access, which later calls compose from again.
    enum class Access { StreamWhereInOrder, Random };
    // Frames as one array, in the order given; MemoryError (NotEnoughMemory) past the budget.
    pybind11::array_t<std::uint8_t> read(const std::vector<std::uint32_t>& indices, const FrameLayout& layout,
                                         Access access = Access::StreamWhereInOrder);
    // The frames a Python value names: None for all, a --frames list such as "0-9,20,30-", or indices.
    std::vector<std::uint32_t> indicesOf(const pybind11::object& frames) const;
    void close();

  private:
    void checkOpen() const;
    imaging::Result<imaging::FrameStream> takeStream();
    std::optional<imaging::Failure> composeInOrder(const std::vector<std::uint32_t>& indices,
                                                   const FrameLayout& layout, std::uint8_t* out);
    std::optional<imaging::Failure> composeAtRandom(const std::vector<std::uint32_t>& indices,
                                                    const FrameLayout& layout, std::uint8_t* out);
    void readFacts(const imaging::FrameStream& stream);

    AnimationSource source_;
    imaging::DecodeLimits limits_;
    std::uint64_t budgetBytes_ = 0;
    FrameLayout layout_;
    int width_ = 0;
    int height_ = 0;
    std::uint32_t frameCount_ = 0;
    std::string format_;
    LoopCount loop_;
    std::optional<std::string> damage_;
    std::vector<std::string> warnings_;
    std::vector<FrameFacts> frames_;
    pybind11::dict info_;
    std::atomic<bool> closed_{false};

    std::mutex mutex_;                           // guards what follows; taken only with the GIL released
    std::optional<imaging::FrameStream> unread_; // the stream the facts came from, for the first pass
    std::unique_ptr<imaging::RandomAccessFrames> random_;
};

// --info --json's entry for the one source, as a dict; raises what open() raises where it cannot be told.
pybind11::dict describeSource(const AnimationSource& source, std::uint64_t budgetBytes);

// The workers for threads threads, which decode a GIF's frames ahead and composite big frames over a
// background into their arrays (none for one: all on the caller's).
imaging::WorkerPool* framePool(unsigned threads);
// For a process forked from one that had pools (multiprocessing's default on Linux): its own are made anew.
void forgetFramePoolsInForkedChild();

} // namespace framesmith::python
