#pragma once

#include "Canvas.h"
#include "SpareCanvases.h"

#include <pybind11/numpy.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace framesmith::imaging {
class WorkerPool;
}

namespace framesmith::python {

// How frames are handed to Python: RGBA as composed, or RGB composited over a background colour.
struct FrameLayout {
    bool rgb = false;
    std::array<std::uint8_t, 3> background{255, 255, 255};

    int channels() const { return rgb ? 3 : 4; }
    // "RGBA" or "RGB"; ValueError for any other mode.
    static FrameLayout of(const std::string& mode, const std::array<std::uint8_t, 3>& background);
    // The same where mode and background (None: as in fallback) are Python values.
    static FrameLayout of(const pybind11::object& mode, const pybind11::object& background,
                          const FrameLayout& fallback);
};

// A C-contiguous uint8 array of frames frames (none: a single frame) of width x height in layout, its memory
// its own and not cleared: every byte is written by writeFrame. Needs the GIL.
pybind11::array_t<std::uint8_t> newFrameArray(std::size_t frames, bool single, int width, int height,
                                              const FrameLayout& layout);

// Canvases whose arrays are gone, kept for the decoder to draw later frames on (fresh memory for every frame
// cost more than copying the frame out of one canvas). An array may go on any thread that holds the GIL.
class SharedSpareCanvases {
  public:
    // A canvas kept, or an empty one.
    imaging::Canvas take();
    void keep(imaging::Canvas canvas);

  private:
    std::mutex mutex_;
    // The array before the last is gone by the time a loop asks for the next frame.
    imaging::SpareCanvases spares_{2};
};

// An RGBA array over canvas's memory, which goes to spares (if they are still there) when the array goes.
// Needs the GIL.
pybind11::array_t<std::uint8_t> frameArrayOf(imaging::Canvas canvas,
                                             std::weak_ptr<SharedSpareCanvases> spares);

// The one copy a frame takes: the composed canvas into the array's memory at out, a big frame composited
// over the background in bands of rows by pool's idle workers (none: all here). Needs no GIL.
void writeFrame(const imaging::Canvas& canvas, const FrameLayout& layout, std::uint8_t* out,
                imaging::WorkerPool* pool);

} // namespace framesmith::python
