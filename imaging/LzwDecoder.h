#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace framesmith::imaging {

// The GIF flavour of LZW, as browsers decode it: minimum code sizes 1 to 11, codes up to 12 bits, a full table
// kept as it is until the next clear code. Data that stops early keeps what arrived; a code that no encoder
// could have written, or a literal outside the frame's colours, makes the frame corrupt.
class LzwDecoder {
  public:
    struct Outcome {
        std::size_t pixels = 0; // how many pixels arrived
        bool corrupt = false;
    };

    // Which literals may appear: the palette's entries and the transparent index.
    struct Colours {
        int paletteSize = 0;
        int transparentIndex = -1;
    };

    // Decodes data (the frame's sub-block payloads, joined) into output, at most pixelCount pixels.
    Outcome decode(std::span<const std::uint8_t> data, int minimumCodeSize, Colours colours, std::uint8_t* output,
                   std::size_t pixelCount);
    // Follows the codes as decode() does without writing pixels: a cheap soundness check.
    Outcome check(std::span<const std::uint8_t> data, int minimumCodeSize, Colours colours, std::size_t pixelCount);

  private:
    template <bool writesPixels>
    Outcome run(std::span<const std::uint8_t> data, int minimumCodeSize, Colours colours, std::uint8_t* output,
                std::size_t pixelCount);

    std::array<std::uint16_t, 4096> prefix_{};
    std::array<std::uint8_t, 4096> suffix_{};
    std::array<std::uint8_t, 4096> first_{};
    std::array<std::uint16_t, 4096> length_{};
    std::array<std::uint8_t, 4096> spill_{}; // a string longer than the room left in the frame
};

} // namespace framesmith::imaging
