#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// One pixel as a canvas holds it, read as a 32-bit word: the bytes R, G, B, A in memory order.
inline std::uint32_t packRgba(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    const std::uint8_t bytes[4] = {red, green, blue, alpha};
    std::uint32_t packed = 0;
    std::memcpy(&packed, bytes, 4);
    return packed;
}

} // namespace framesmith::imaging
