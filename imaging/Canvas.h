#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace framesmith::imaging {

// One composed frame: straight (not premultiplied) RGBA, 4 bytes a pixel in the order R, G, B, A,
// rows packed without padding. The byte order matches QImage::Format_RGBA8888.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Canvas() = default;
    Canvas(int w, int h) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4, 0) {}

    std::size_t byteCount() const { return rgba.size(); }
    std::uint8_t* row(int y) { return rgba.data() + std::size_t(y) * std::size_t(width) * 4; }
    const std::uint8_t* row(int y) const { return rgba.data() + std::size_t(y) * std::size_t(width) * 4; }
};

} // namespace framesmith::imaging
