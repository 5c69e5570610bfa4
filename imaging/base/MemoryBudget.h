#pragma once

#include <cstdint>
#include <mutex>

namespace framesmith::imaging {

// Half of the physical memory, or half of the address-space limit (ulimit -v) when that is lower: what a run
// spends on canvases, caches and frames waiting to be encoded across all the files it has open, leaving the
// other half to the program itself, its threads and the rest of the machine.
std::uint64_t defaultMemoryBudget();

// The most pixels a canvas may have when budgetBytes are to hold the three canvases a file needs at most
// while it is split (the canvas composed on, the one disposal restores, a frame being written): past that
// it could never be split, whatever else waits. At most 256 Mpx (1 GiB a canvas), as a browser holds.
std::uint64_t largestCanvasPixels(std::uint64_t budgetBytes);

// What one file costs while its frames are composed in order: its bytes, the decoder's two canvases and its
// palette indices.
std::uint64_t composingBytes(int width, int height, std::uint64_t fileBytes);
// What one composed frame costs from composing to written: the copy waiting in the queue and the encoder's
// working copies of it.
std::uint64_t frameInFlightBytes(int width, int height);

// A number of bytes handed out in reservations, shared by threads.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::uint64_t totalBytes) : total_(totalBytes) {}

    std::uint64_t total() const { return total_; }
    std::uint64_t reserved() const;
    // Reserves bytes when they fit in what is left; false (and nothing reserved) otherwise.
    bool tryReserve(std::uint64_t bytes);
    void release(std::uint64_t bytes);

  private:
    const std::uint64_t total_;
    mutable std::mutex mutex_;
    std::uint64_t reserved_ = 0;
};

} // namespace framesmith::imaging
