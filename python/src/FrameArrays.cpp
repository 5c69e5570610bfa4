#include "FrameArrays.h"

#include "RowBands.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <pybind11/stl.h>
#include <stdexcept>
#include <vector>

namespace framesmith::python {

namespace py = pybind11;

FrameLayout FrameLayout::of(const std::string& mode, const std::array<std::uint8_t, 3>& background) {
    if (mode != "RGBA" && mode != "RGB")
        throw py::value_error("mode is \"RGBA\" or \"RGB\", not \"" + mode + "\"");
    return FrameLayout{mode == "RGB", background};
}

FrameLayout FrameLayout::of(const py::object& mode, const py::object& background,
                            const FrameLayout& fallback) {
    const std::string shownMode = mode.is_none() ? (fallback.rgb ? "RGB" : "RGBA") : mode.cast<std::string>();
    return of(shownMode,
              background.is_none() ? fallback.background : background.cast<std::array<std::uint8_t, 3>>());
}

py::array_t<std::uint8_t> newFrameArray(std::size_t frames, bool single, int width, int height,
                                        const FrameLayout& layout) {
    std::vector<py::ssize_t> shape{py::ssize_t(height), py::ssize_t(width), py::ssize_t(layout.channels())};
    if (!single)
        shape.insert(shape.begin(), py::ssize_t(frames));
    return py::array_t<std::uint8_t>(shape);
}

imaging::Canvas SharedSpareCanvases::take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return spares_.take();
}

void SharedSpareCanvases::keep(imaging::Canvas canvas) {
    const std::lock_guard<std::mutex> lock(mutex_);
    spares_.keep(std::move(canvas));
}

namespace {

struct ArrayCanvas {
    imaging::Canvas canvas;
    std::weak_ptr<SharedSpareCanvases> spares;
};

} // namespace

py::array_t<std::uint8_t> frameArrayOf(imaging::Canvas canvas, std::weak_ptr<SharedSpareCanvases> spares) {
    auto owned = std::make_unique<ArrayCanvas>(ArrayCanvas{std::move(canvas), std::move(spares)});
    const imaging::Canvas& pixels = owned->canvas;
    const std::vector<py::ssize_t> shape{py::ssize_t(pixels.height), py::ssize_t(pixels.width), 4};
    const py::capsule owner(owned.get(), [](void* memory) {
        std::unique_ptr<ArrayCanvas> gone(static_cast<ArrayCanvas*>(memory));
        if (const std::shared_ptr<SharedSpareCanvases> spares = gone->spares.lock())
            spares->keep(std::move(gone->canvas));
    });
    owned.release();
    return py::array_t<std::uint8_t>(shape, pixels.rgba.data(), owner);
}

namespace {

// Straight alpha over an opaque colour, rounded to the nearest value.
void compositeOver(const std::uint8_t* pixel, std::size_t pixels,
                   const std::array<std::uint8_t, 3>& background, std::uint8_t* out) {
    for (std::size_t k = 0; k < pixels; ++k, pixel += 4, out += 3) {
        const unsigned alpha = pixel[3];
        for (int channel = 0; channel < 3; ++channel)
            out[channel] =
                std::uint8_t((pixel[channel] * alpha + background[channel] * (255 - alpha) + 127) / 255);
    }
}

} // namespace

// Compositing over the background is work enough to share: a 1080p video read as RGB took 1.09 s composited
// here and 0.36 s in bands of rows on idle workers. A straight copy is not: the composing thread's next frame
// then found the canvas in other cores' caches, and life.gif (800x600) read in 0.128 s with copies in bands
// against 0.096 s with the copy made here.
void writeFrame(const imaging::Canvas& canvas, const FrameLayout& layout, std::uint8_t* out,
                imaging::WorkerPool* pool) {
    if (!layout.rgb) {
        std::memcpy(out, canvas.rgba.data(), canvas.byteCount());
        return;
    }
    constexpr std::size_t leastBandBytes = std::size_t(512) << 10;
    constexpr std::size_t mostBands = 8;
    const std::size_t width = std::size_t(canvas.width);
    const std::size_t rowBytes = width * 3;
    imaging::forEachRowBand(pool, std::size_t(canvas.height),
                            leastBandBytes / std::max<std::size_t>(rowBytes, 1) + 1, mostBands,
                            [&](std::size_t first, std::size_t end) {
                                compositeOver(canvas.rgba.data() + first * width * 4, (end - first) * width,
                                              layout.background, out + first * rowBytes);
                            });
}

} // namespace framesmith::python
