#pragma once

// Two readers of zlib streams, neither of them this program's and each written apart from the other: a
// stream that both read back whole does not stand on one reader's leniency (libpng uses zlib, other PNG
// readers their own inflate).

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace framesmith::testing {

// What zlib inflates stream to, if stream is one whole zlib stream (nothing after its end) of at most
// expectedSize bytes; else none.
inline std::optional<std::vector<std::uint8_t>> zlibInflated(std::span<const std::uint8_t> stream,
                                                             std::size_t expectedSize) {
    std::vector<std::uint8_t> out(expectedSize + 1);
    uLongf outSize = uLongf(out.size());
    uLong inSize = uLong(stream.size());
    if (uncompress2(out.data(), &outSize, stream.data(), &inSize) != Z_OK || inSize != stream.size())
        return std::nullopt;
    out.resize(outSize);
    return out;
}

// The same as read by libdeflate.
inline std::optional<std::vector<std::uint8_t>> libdeflateInflated(std::span<const std::uint8_t> stream,
                                                                   std::size_t expectedSize) {
    struct Free {
        void operator()(libdeflate_decompressor* decompressor) const {
            libdeflate_free_decompressor(decompressor);
        }
    };
    const std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    std::vector<std::uint8_t> out(expectedSize + 1);
    std::size_t inSize = 0, outSize = 0;
    if (!decompressor ||
        libdeflate_zlib_decompress_ex(decompressor.get(), stream.data(), stream.size(), out.data(),
                                      out.size(), &inSize, &outSize) != LIBDEFLATE_SUCCESS ||
        inSize != stream.size())
        return std::nullopt;
    out.resize(outSize);
    return out;
}

} // namespace framesmith::testing
