#pragma once

#include <array>
#include <cstdint>

namespace framesmith::imaging {

// A 128-bit class id, as frame dimensions are named by (and encoders, in the window's designer-era code).
struct Guid {
    std::array<std::uint8_t, 16> bytes{};

    bool isNull() const { return bytes == std::array<std::uint8_t, 16>{}; }
    friend bool operator==(const Guid&, const Guid&) = default;
};

// The dimension along which animation frames follow each other in time.
inline constexpr Guid frameDimensionTime{
    {0x5c, 0x1f, 0x9a, 0x3e, 0x71, 0x0b, 0x4d, 0x62, 0x9e, 0x84, 0x2a, 0xd3, 0x15, 0xc7, 0x60, 0xb8}};

} // namespace framesmith::imaging
