#include "FrameArrays.h"

#include <cstring>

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

namespace {

// Straight alpha over an opaque colour, rounded to the nearest value.
void compositeOver(const imaging::Canvas& canvas, const std::array<std::uint8_t, 3>& background,
                   std::uint8_t* out) {
    const std::uint8_t* pixel = canvas.rgba.data();
    const std::size_t pixels = std::size_t(canvas.width) * std::size_t(canvas.height);
    for (std::size_t k = 0; k < pixels; ++k, pixel += 4, out += 3) {
        const unsigned alpha = pixel[3];
        for (int channel = 0; channel < 3; ++channel)
            out[channel] =
                std::uint8_t((pixel[channel] * alpha + background[channel] * (255 - alpha) + 127) / 255);
    }
}

} // namespace

void writeFrame(const imaging::Canvas& canvas, const FrameLayout& layout, std::uint8_t* out) {
    if (layout.rgb)
        compositeOver(canvas, layout.background, out);
    else
        std::memcpy(out, canvas.rgba.data(), canvas.byteCount());
}

} // namespace framesmith::python
