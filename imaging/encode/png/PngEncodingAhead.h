#pragma once

#include "Canvas.h"
#include "PngCompression.h"
#include "SpareCanvases.h"
#include "WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace framesmith::imaging {

// PNG files of an animation's frames, encoded as tasks of a pool's workers while the caller composes the
// frames after them, and kept by frame index until taken. What it holds stays within a byte budget: the files
// kept plus the copies of the frames waiting or being encoded. A frame whose file does not fit, or finds no
// memory, is not kept: whoever saves it encodes it then.
class PngEncodingAhead {
  public:
    // pool must outlive this object; without one, each frame is encoded when it is added.
    PngEncodingAhead(std::size_t maxBytes, WorkerPool* pool);
    // Frames not yet started are dropped; the ones in hand are finished first.
    ~PngEncodingAhead();
    PngEncodingAhead(const PngEncodingAhead&) = delete;
    PngEncodingAhead& operator=(const PngEncodingAhead&) = delete;

    // Queues a copy of frame to be encoded as frame index, waiting while the frames in hand leave no room
    // for it; false, queuing nothing, once the budget is taken by files kept or memory ran out.
    bool add(std::uint32_t index, const Canvas& frame, const PngCompression& compression);
    // Keeps a file encoded by the caller; false when it does not fit.
    bool keep(std::uint32_t index, std::vector<std::uint8_t> png);
    // Waits until every frame queued is encoded (or found not to fit).
    void finish();
    // The file of frame index, given up; nothing when it was not kept or is not encoded yet.
    std::optional<std::vector<std::uint8_t>> take(std::uint32_t index);

  private:
    struct Job {
        std::uint32_t index = 0;
        Canvas frame;
        PngCompression compression;
    };

    bool fitsLocked(std::size_t bytes) const;
    bool keepLocked(std::uint32_t index, std::vector<std::uint8_t> png);
    bool roomLocked(std::size_t bytes) const;
    // Encodes the frame queued first, if any is left.
    void encodeNext();

    const std::size_t maxBytes_;
    WorkerPool* const pool_;
    const std::size_t mostInHand_;
    TaskGroup encodes_; // one task a frame queued
    std::mutex mutex_;
    std::deque<Job> queue_;
    SpareCanvases spareCanvases_; // storage of frames encoded, for the next copies
    std::map<std::uint32_t, std::vector<std::uint8_t>> kept_;
    std::size_t keptBytes_ = 0;
    std::size_t framesInHand_ = 0; // queued or being encoded
    std::size_t inHandBytes_ = 0;  // of the copies queued or being encoded
    bool full_ = false;            // a file did not fit, or memory ran out: no more are taken
};

} // namespace framesmith::imaging
