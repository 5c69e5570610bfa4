// The row-aware deflate on its own: whatever the bytes and the row length, zlib must read back exactly what
// was compressed, and the stream must fit the bound the encoder sizes its buffer by.

#include "RowDeflate.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace framesmith::imaging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t parameterBytes = 2;
    if (size < parameterBytes)
        return 0;
    const std::size_t rowStride = 1 + (std::size_t(data[0]) | (std::size_t(data[1]) << 8));
    const std::span<const std::uint8_t> rows(data + parameterBytes, size - parameterBytes);

    std::vector<std::uint8_t> stream(compressedRowsBound(rows.size()));
    const std::size_t streamSize = compressRows(rows, rowStride, stream);
    std::vector<std::uint8_t> back(rows.size() + 1);
    uLongf backSize = uLongf(back.size());
    uLong consumed = uLong(streamSize);
    const int status = uncompress2(back.data(), &backSize, stream.data(), &consumed);
    if (streamSize > stream.size() || status != Z_OK || consumed != streamSize || backSize != rows.size() ||
        (!rows.empty() && std::memcmp(back.data(), rows.data(), rows.size()) != 0)) {
        std::fprintf(stderr, "framesmith_fuzz_deflate: zlib did not read back what was compressed\n");
        std::abort();
    }
    return 0;
}
