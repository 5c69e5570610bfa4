#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace framesmith::imaging {

// A zlib stream compressor for PNG scanlines of palette indices. General-purpose deflate finds a repeat of
// the row above only after walking every later occurrence of the same bytes, and in a flat area those are
// many: a 640-pixel row of 80-pixel bars sits 80 candidates deep. This one tries the row above and the pixel
// before first, so it finds those repeats at once and searches further only where neither goes far.

// The longest input compressRows takes: it keeps positions in 32 bits.
constexpr std::size_t maxRowDeflateBytes = 0x7fffffff;

// The most bytes compressRows can write for inputBytes of input.
std::size_t compressedRowsBound(std::size_t inputBytes);

// Compresses rows (scanlines of rowStride bytes each, filter byte included) into output as a zlib stream and
// returns its length. Returns 0, having written nothing, when rows holds more than maxRowDeflateBytes or
// output fewer than compressedRowsBound(rows.size()) bytes; a stream is never that short. The bytes written
// depend on rows and rowStride alone, not on earlier calls. Throws std::bad_alloc when its tables cannot be
// had.
std::size_t compressRows(std::span<const std::uint8_t> rows, std::size_t rowStride,
                         std::span<std::uint8_t> output);

// Compresses bytes as compressRows does, with matches one byte back only: runs of one value, as in rows of
// smooth pictures behind Paeth's filter. The same limits, refusals and bound apply.
std::size_t compressRuns(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> output);

} // namespace framesmith::imaging
