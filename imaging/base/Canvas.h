#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace framesmith::imaging {

// Storage of canvas size, its pages faulted in at once.
void* allocateCanvasBytes(std::size_t bytes);
void freeCanvasBytes(void* storage, std::size_t bytes);

// A fresh frame-sized buffer is faulted in by the kernel a 4 KiB page at a time as it is first written: a
// 1920x1080 canvas takes 2 000 faults, which showed as a fifth of a split's time where canvases are not
// reused. Asked for in one call, they cost a fraction of that.
template <class T> struct CanvasAllocator {
    using value_type = T;

    CanvasAllocator() = default;
    template <class U> CanvasAllocator(const CanvasAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return static_cast<T*>(allocateCanvasBytes(count * sizeof(T))); }
    void deallocate(T* storage, std::size_t count) noexcept { freeCanvasBytes(storage, count * sizeof(T)); }

    template <class U> bool operator==(const CanvasAllocator<U>&) const noexcept { return true; }
};

using CanvasBytes = std::vector<std::uint8_t, CanvasAllocator<std::uint8_t>>;

// One composed frame: straight (not premultiplied) RGBA, 4 bytes a pixel in the order R, G, B, A,
// rows packed without padding. The byte order matches QImage::Format_RGBA8888.
struct Canvas {
    int width = 0;
    int height = 0;
    CanvasBytes rgba;

    Canvas() = default;
    Canvas(int w, int h) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4, 0) {}

    std::size_t byteCount() const { return rgba.size(); }
    // Makes the canvas w x h on the storage it has where that suffices, for a caller that draws every pixel
    // anew: what they hold until then is left as it was. Nothing changes where it is w x h already.
    void reshape(int w, int h) {
        width = w;
        height = h;
        rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    }
    std::uint8_t* row(int y) { return rgba.data() + std::size_t(y) * std::size_t(width) * 4; }
    const std::uint8_t* row(int y) const { return rgba.data() + std::size_t(y) * std::size_t(width) * 4; }
};

// Copies count bytes from source to target, past the cache where they are many: the thread that composes
// frames and copies each one out then keeps its canvas in the cache, instead of fetching the lines of a
// spare that another core's encoder read last, only to overwrite them.
void copyBypassingCache(const std::uint8_t* source, std::size_t count, std::uint8_t* target);

// Makes target a copy of source, by copyBypassingCache() where it is of source's size already.
void copyFrame(const Canvas& source, Canvas& target);

// One pixel as a canvas holds it, read as a 32-bit word: the bytes R, G, B, A in memory order.
inline std::uint32_t packRgba(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    const std::uint8_t bytes[4] = {red, green, blue, alpha};
    std::uint32_t packed = 0;
    std::memcpy(&packed, bytes, 4);
    return packed;
}

} // namespace framesmith::imaging
