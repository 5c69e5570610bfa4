// The row-aware deflate and the run compressor on their own: whatever the bytes and the row length, zlib and
// libdeflate must both read back exactly what was compressed, and the stream must fit the bound the encoder
// sizes its buffer by. The row-aware stream must also come out the same when compressed again at once: the
// first time follows the previous input on this thread, the second this one, so anything a call keeps from
// the one before shows as a difference.
//
// An input is the row length less one in two bytes, low byte first (so 00 00 gives rows of one byte and FF FF
// the 65536 of the widest palette PNG), then the rows. fuzz/seeds/make_deflate_seeds.py writes seeds in this
// form.

#include "RowDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace framesmith::imaging;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "framesmith_fuzz_deflate: %s\n", what);
    std::abort();
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

bool zlibReadsBack(std::span<const std::uint8_t> stream, std::span<const std::uint8_t> rows) {
    std::vector<std::uint8_t> back(rows.size() + 1);
    uLongf backSize = uLongf(back.size());
    uLong consumed = uLong(stream.size());
    const int status = uncompress2(back.data(), &backSize, stream.data(), &consumed);
    return status == Z_OK && consumed == stream.size() && sameBytes(std::span(back).first(backSize), rows);
}

bool libdeflateReadsBack(std::span<const std::uint8_t> stream, std::span<const std::uint8_t> rows) {
    static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr)
        fail("libdeflate has no decompressor");
    std::vector<std::uint8_t> back(rows.size() + 1);
    std::size_t consumed = 0, backSize = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor, stream.data(), stream.size(), back.data(), back.size(), &consumed, &backSize);
    return result == LIBDEFLATE_SUCCESS && consumed == stream.size() &&
           sameBytes(std::span(back).first(backSize), rows);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t parameterBytes = 2;
    if (size < parameterBytes)
        return 0;
    const std::size_t rowStride = 1 + (std::size_t(data[0]) | (std::size_t(data[1]) << 8));
    const std::span<const std::uint8_t> rows(data + parameterBytes, size - parameterBytes);

    std::vector<std::uint8_t> stream(compressedRowsBound(rows.size()));
    const std::size_t streamSize = compressRows(rows, rowStride, stream);
    if (streamSize == 0 || streamSize > stream.size())
        fail("no stream, or one longer than its bound");
    const std::span<const std::uint8_t> written = std::span(stream).first(streamSize);
    if (!zlibReadsBack(written, rows))
        fail("zlib did not read back what was compressed");
    if (!libdeflateReadsBack(written, rows))
        fail("libdeflate did not read back what was compressed");

    std::vector<std::uint8_t> again(stream.size());
    const std::size_t againSize = compressRows(rows, rowStride, again);
    if (!sameBytes(std::span(again).first(againSize), written))
        fail("the rows compressed again gave other bytes: a call kept something from the one before");

    const std::size_t runsSize = compressRuns(rows, stream);
    if (runsSize == 0 || runsSize > stream.size())
        fail("no run stream, or one longer than its bound");
    const std::span<const std::uint8_t> runs = std::span(stream).first(runsSize);
    if (!zlibReadsBack(runs, rows) || !libdeflateReadsBack(runs, rows))
        fail("zlib or libdeflate did not read back what the run compressor wrote");
    return 0;
}
