#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace framesmith::imaging {

// The GIF flavour of LZW, as browsers decode it: minimum code sizes 1 to 11, codes up to 12 bits, a full
// table kept as it is until the next clear code. Data that stops early keeps what arrived; a code that no
// encoder could have written makes the frame corrupt from that code on, and the pixels before it are kept.
// Literals name palette indices whatever the frame's table holds (an index past the table is drawn black),
// so only a literal that no byte can hold, possible with code sizes above 8, is such a code.
class LzwDecoder {
  public:
    struct Outcome {
        std::size_t pixels = 0; // how many pixels arrived
        bool corrupt = false;   // stopped at a bad code: pixels counts those decoded before it
    };

    // Room output needs past pixelCount: strings are copied in whole words.
    static constexpr std::size_t outputSlack = 8;

    // Decodes data (the frame's sub-block payloads, joined) into output, at most pixelCount pixels; output
    // must have room for pixelCount + outputSlack bytes.
    Outcome decode(std::span<const std::uint8_t> data, int minimumCodeSize, std::uint8_t* output,
                   std::size_t pixelCount);
    // Follows the codes as decode() does without writing pixels: a cheap soundness check.
    Outcome check(std::span<const std::uint8_t> data, int minimumCodeSize, std::size_t pixelCount);

  private:
    template <bool writesPixels>
    Outcome run(std::span<const std::uint8_t> data, int minimumCodeSize, std::uint8_t* output,
                std::size_t pixelCount);

    // Every string of the table already stands in the output (where its shorter prefix string was written,
    // followed by the first pixel of the string after it), so a code is decoded by copying from there, not by
    // walking a chain.
    std::array<std::uint32_t, 4096> position_{};
    std::array<std::uint16_t, 4096> length_{};
};

} // namespace framesmith::imaging
