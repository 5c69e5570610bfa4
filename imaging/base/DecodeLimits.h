#pragma once

#include "MemoryBudget.h"

#include <cstddef>
#include <cstdint>

namespace framesmith::imaging {

class WorkerPool;

// What the decoder agrees to take on, checked before anything is allocated.
struct DecodeLimits {
    // A canvas with more pixels is refused as too large: one of which three canvases would not fit the
    // default memory budget (a 9000 x 9000 canvas fits where the budget is 1 GiB), and never over 256 Mpx.
    std::uint64_t maxCanvasPixels = largestCanvasPixels(defaultMemoryBudget());
    // Frames past this count are not read; the ones before it are kept.
    std::uint32_t maxFrameCount = 1u << 20;
    // Frames times canvas pixels: a file that would take more composing than this is refused as too large
    // before any frame is decoded (32 Gpx: 512 frames of 8192 x 8192, or 16,000 frames of 1920 x 1080).
    std::uint64_t maxTotalPixels = std::uint64_t(1) << 35;
    // Composed canvases held at once for random access (checkpoints and cache together).
    std::size_t maxCachedBytes = std::size_t(192) << 20;
    // Files larger than this are refused before they are read.
    std::uint64_t maxFileBytes = std::uint64_t(1) << 31;
    // Whether an open may leave what is slow to check of a big file to a thread and return once its first
    // frame can be composed (AnimationDecoder::checkPending()): for a window, where the first frame of a
    // 25 MB GIF waited 140 ms for the codes of all its frames to be followed.
    bool checkLater = false;
    // The workers of the run (or window) the file is opened in, for what a decoder hands off to them: a GIF's
    // next frames decoded while the caller composes. Not owned; without one, everything is done on the
    // caller's thread.
    WorkerPool* pool = nullptr;
    // Threads a codec library may start of its own for one file (libavcodec's frame threads), which
    // whoever sets this has counted among the run's CPUs: each holds pictures of its own.
    unsigned decoderThreads = 1;
    // What a decoder may hold of its own beside the canvases: a video codec's reference and pooled
    // pictures, libavif's and dav1d's. A stream that needs more is refused before it is decoded, or stops
    // with damage where it grows past this partway.
    std::uint64_t maxDecoderBytes = defaultMemoryBudget() / 3;

    // The limits of a run that may spend budgetBytes in all: canvases, frames in flight and decoders.
    static DecodeLimits forBudget(std::uint64_t budgetBytes) {
        DecodeLimits limits;
        limits.maxCanvasPixels = largestCanvasPixels(budgetBytes);
        limits.maxDecoderBytes = budgetBytes / 3;
        return limits;
    }
};

} // namespace framesmith::imaging
