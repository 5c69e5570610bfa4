// The LZW decoder on its own, with every parameter taken from the input: a frame's pixel data can ask for any
// code size and any pixel count. The output buffer is exactly as large as the decoder is told,
// so AddressSanitizer sees any write past it, and the cheap check must agree with the full decode.

#include "LzwDecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

using framesmith::imaging::LzwDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t parameterBytes = 4;
    if (size < parameterBytes)
        return 0;
    const int minimumCodeSize = data[0] % 13; // 0 and 12 must be refused
    const std::size_t pixelCount =
        std::size_t(data[1]) | (std::size_t(data[2]) << 8) | (std::size_t(data[3] & 0x3f) << 16);
    const std::span<const std::uint8_t> codes(data + parameterBytes, size - parameterBytes);

    const std::size_t bufferSize = pixelCount + LzwDecoder::outputSlack;
    const std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[bufferSize]);
    LzwDecoder decoder;
    const LzwDecoder::Outcome decoded = decoder.decode(codes, minimumCodeSize, output.get(), pixelCount);
    const LzwDecoder::Outcome checked = decoder.check(codes, minimumCodeSize, pixelCount);
    if (decoded.pixels > pixelCount || decoded.pixels != checked.pixels ||
        decoded.corrupt != checked.corrupt) {
        std::fprintf(stderr, "framesmith_fuzz_lzw: decode and check disagree\n");
        std::abort();
    }
    return 0;
}
