#pragma once

#include <cstddef>
#include <cstdint>

namespace framesmith::imaging {

// Numbers as the formats store them: PNG's chunks and ISOBMFF's boxes most significant byte first, RIFF's
// (WebP's) least significant first. The caller has checked that the bytes are there.

// The width bytes at bytes, most significant first; width up to 8.
inline std::uint64_t bigEndian(const std::uint8_t* bytes, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k)
        value = value << 8 | bytes[k];
    return value;
}

inline std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
           std::uint32_t(bytes[3]);
}

inline std::uint16_t bigEndian16(const std::uint8_t* bytes) {
    return std::uint16_t(bytes[0] << 8 | bytes[1]);
}

inline std::uint32_t littleEndian24(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16;
}

inline std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return littleEndian24(bytes) | std::uint32_t(bytes[3]) << 24;
}

} // namespace framesmith::imaging
