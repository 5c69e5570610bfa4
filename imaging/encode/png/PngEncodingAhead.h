#pragma once

#include "Canvas.h"
#include "PngCompression.h"
#include "SpareCanvases.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace framesmith::imaging {

// PNG files of an animation's frames, encoded on worker threads while the caller composes the frames after
// them, and kept by frame index until taken. What it holds stays within a byte budget: the files kept plus
// the copies of the frames waiting or being encoded. A frame whose file does not fit, or finds no memory,
// is not kept: whoever saves it encodes it then.
class PngEncodingAhead {
  public:
    PngEncodingAhead(std::size_t maxBytes, unsigned threads);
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
    bool startWorkersLocked();
    void stopWorkers();
    void work();

    const std::size_t maxBytes_;
    const unsigned threadCount_;
    std::mutex mutex_;
    std::condition_variable jobQueued_;
    std::condition_variable jobDone_;
    std::deque<Job> queue_;
    SpareCanvases spareCanvases_; // storage of frames encoded, for the next copies
    std::map<std::uint32_t, std::vector<std::uint8_t>> kept_;
    std::size_t keptBytes_ = 0;
    std::size_t framesInHand_ = 0; // queued or being encoded
    std::size_t inHandBytes_ = 0;  // of the copies queued or being encoded
    bool full_ = false;            // a file did not fit, or memory ran out: no more are taken
    bool stopping_ = false;
    std::vector<std::thread> workers_; // started with the first frame queued
};

} // namespace framesmith::imaging
