/*
 * Turns a canvas into a complete PNG in memory and can write it to disk. When the canvas has an
 * exact palette, its rows become packed palette indices; otherwise they become filtered RGB or
 * RGBA bytes. Both paths append their chunks to one growing vector in the order the format
 * demands: signature, IHDR, then PLTE and tRNS for a palette, IDAT and IEND. Compressors outlive
 * the calls, kept per thread.
 */
#include "PngWriter.h"

#include "AtomicFile.h"
#include "ExactPalette.h"
#include "PngCompression.h"
#include "RowFilters.h"

#include <libdeflate.h>

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace framesmith::imaging {
namespace {

enum ColourType : std::uint8_t { Truecolour = 2, Indexed = 3, TruecolourAlpha = 6 };

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// Compressors are costly to set up and not thread-safe, so each thread keeps one per level.
libdeflate_compressor* compressorFor(int level) {
    // Indexed by the level itself, hence 13 slots for levels up to 12. The access is unchecked, so
    // callers must pass a level from 0 to 12.
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorDeleter>, 13> compressors;
    auto& compressor = compressors[std::size_t(level)];
    if (!compressor)
        compressor.reset(libdeflate_alloc_compressor(level));
    // After a failed allocation the slot stays empty, so the next call at this level tries again.
    if (!compressor)
        throw std::bad_alloc();
    return compressor.get();
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

void storeBigEndian(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(value >> (24 - 8 * i));
}

// Ends the chunk whose length field starts at chunkStart: fills in the length and appends the CRC of type and
// data.
void finishChunk(std::vector<std::uint8_t>& png, std::size_t chunkStart) {
    // The 8 bytes are the length and type fields. For IHDR the vector has grown by 21 bytes since
    // chunkStart, which gives 13 bytes of data; the CRC then runs over 17, the type included but
    // not the length.
    const std::size_t dataLength = png.size() - chunkStart - 8;
    storeBigEndian(png.data() + chunkStart, std::uint32_t(dataLength));
    const std::uint32_t crc = libdeflate_crc32(0, png.data() + chunkStart + 4, dataLength + 4);
    appendBigEndian(png, crc);
}

// Writes a zero length for finishChunk to fill in once the data is there. The start is returned as
// an offset because appending can move the vector's storage and would leave a pointer dangling.
std::size_t beginChunk(std::vector<std::uint8_t>& png, std::string_view type) {
    const std::size_t chunkStart = png.size();
    appendBigEndian(png, 0);
    png.insert(png.end(), type.begin(), type.end());
    return chunkStart;
}

void appendChunk(std::vector<std::uint8_t>& png, std::string_view type, std::span<const std::uint8_t> data) {
    const std::size_t chunkStart = beginChunk(png, type);
    png.insert(png.end(), data.begin(), data.end());
    finishChunk(png, chunkStart);
}

std::vector<std::uint8_t> startPng(const Canvas& canvas, int bitDepth, ColourType colourType) {
    static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> png(signature.begin(), signature.end());
    std::vector<std::uint8_t> header;
    appendBigEndian(header, std::uint32_t(canvas.width));
    appendBigEndian(header, std::uint32_t(canvas.height));
    // The three zeros select deflate, the standard row filters and no interlacing.
    header.insert(header.end(), {std::uint8_t(bitDepth), colourType, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    return png;
}

// Compresses the filtered rows straight into the IDAT chunk, then closes the file with IEND.
void finishPng(std::vector<std::uint8_t>& png, std::span<const std::uint8_t> filteredRows, int level) {
    libdeflate_compressor* compressor = compressorFor(level);
    const std::size_t chunkStart = beginChunk(png, "IDAT");
    const std::size_t dataStart = png.size();
    // Room for the worst case, so that compression cannot fail for lack of space; the excess is
    // cut off afterwards. The resize can move the storage, so png.data() is taken only after it.
    png.resize(dataStart + libdeflate_zlib_compress_bound(compressor, filteredRows.size()));
    const std::size_t compressedSize = libdeflate_zlib_compress(
        compressor, filteredRows.data(), filteredRows.size(), png.data() + dataStart, png.size() - dataStart);
    png.resize(dataStart + compressedSize);
    finishChunk(png, chunkStart);
    appendChunk(png, "IEND", {});
}

// PNG allows only 1, 2, 4 or 8 bits per index, so sizes between are rounded up: 5 colours take 4
// bits, 17 take 8.
int bitDepthFor(std::size_t paletteSize) {
    if (paletteSize <= 2)
        return 1;
    if (paletteSize <= 4)
        return 2;
    return paletteSize <= 16 ? 4 : 8;
}

// One row of indices below 2^bitDepth packed at bitDepth bits (1, 2 or 4), leftmost pixel in the high bits.
// Shifts rather than division by the pixels a byte holds: this runs once a pixel.
void packRow(const std::uint8_t* source, int width, unsigned bitDepth, std::uint8_t* target) {
    for (unsigned x = 0; x < unsigned(width); ++x) {
        const unsigned bit = x * bitDepth;
        // At 2 bits, pixel 5 starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. The bits are
        // ORed in, so the target must start out zeroed.
        target[bit >> 3] |= std::uint8_t(source[x] << (8 - bitDepth - (bit & 7)));
    }
}

// Rows of indices packed at bitDepth bits, each behind filter type 0 (none).
std::vector<std::uint8_t> packIndexedRows(const IndexedPixels& indexed, int width, int height, int bitDepth) {
    // Rounded up to whole bytes: 10 pixels at 1 bit give 17 / 8 = 2 bytes. The zero fill below
    // supplies both the filter type bytes and the clear target packRow needs.
    const std::size_t rowBytes = (std::size_t(width) * std::size_t(bitDepth) + 7) / 8;
    std::vector<std::uint8_t> rows((rowBytes + 1) * std::size_t(height), 0);
    for (std::size_t y = 0; y < std::size_t(height); ++y) {
        const std::uint8_t* source = indexed.indices.data() + y * std::size_t(width);
        std::uint8_t* target = rows.data() + y * (rowBytes + 1) + 1;
        if (bitDepth == 8)
            std::memcpy(target, source, std::size_t(width));
        else
            packRow(source, width, unsigned(bitDepth), target);
    }
    return rows;
}

std::vector<std::uint8_t> encodeIndexed(const Canvas& canvas, const IndexedPixels& indexed, int level) {
    const int bitDepth = bitDepthFor(indexed.palette.size());
    std::vector<std::uint8_t> png = startPng(canvas, bitDepth, Indexed);
    std::vector<std::uint8_t> colours;
    std::vector<std::uint8_t> alphas;
    for (std::uint32_t entry : indexed.palette) {
        std::array<std::uint8_t, 4> rgba;
        // An entry holds R, G, B, A in memory order, as packRgba builds it, so copying its bytes
        // is right on either endianness.
        std::memcpy(rgba.data(), &entry, rgba.size());
        colours.insert(colours.end(), rgba.begin(), rgba.begin() + 3);
        alphas.push_back(rgba[3]);
    }
    appendChunk(png, "PLTE", colours);
    // tRNS may be shorter than the palette, and entries past its end count as opaque. This relies
    // on the translucent entries standing first in the palette.
    if (indexed.translucentEntries > 0)
        appendChunk(png, "tRNS", std::span(alphas).first(indexed.translucentEntries));
    finishPng(png, packIndexedRows(indexed, canvas.width, canvas.height, bitDepth), level);
    return png;
}

// Drops the alpha byte of every pixel; only for canvases that are fully opaque, so nothing is lost.
std::vector<std::uint8_t> opaqueRows(const Canvas& canvas) {
    std::vector<std::uint8_t> rgb(canvas.byteCount() / 4 * 3);
    for (std::size_t pixel = 0, count = canvas.byteCount() / 4; pixel < count; ++pixel)
        std::memcpy(rgb.data() + pixel * 3, canvas.rgba.data() + pixel * 4, 3);
    return rgb;
}

std::vector<std::uint8_t> encodeTruecolour(const Canvas& canvas, bool opaque, int level) {
    std::vector<std::uint8_t> png = startPng(canvas, 8, opaque ? Truecolour : TruecolourAlpha);
    const std::vector<std::uint8_t> rgb = opaque ? opaqueRows(canvas) : std::vector<std::uint8_t>{};
    // Without an alpha byte to drop, the canvas's own bytes are used directly, with no copy.
    const std::span<const std::uint8_t> pixels = opaque ? std::span(rgb) : std::span(canvas.rgba);
    const std::size_t bytesPerPixel = opaque ? 3 : 4;
    const std::size_t rowBytes = std::size_t(canvas.width) * bytesPerPixel;
    std::vector<std::uint8_t> rows((rowBytes + 1) * std::size_t(canvas.height));
    for (std::size_t y = 0; y < std::size_t(canvas.height); ++y) {
        const auto row = pixels.subspan(y * rowBytes, rowBytes);
        // Filters predict from unfiltered bytes, so the row above comes from pixels and not from
        // the output rows. The first row has none and passes an empty span.
        const auto above =
            y == 0 ? std::span<const std::uint8_t>{} : pixels.subspan((y - 1) * rowBytes, rowBytes);
        filterRowAdaptive(row, above, bytesPerPixel, rows.data() + y * (rowBytes + 1));
    }
    finishPng(png, rows, level);
    return png;
}

// Canvas fields are public and can be changed separately. The row loops trust the dimensions, so a
// buffer of any other size is refused here.
bool hasPixels(const Canvas& canvas) {
    return canvas.width > 0 && canvas.height > 0 &&
           canvas.byteCount() == std::size_t(canvas.width) * std::size_t(canvas.height) * 4;
}

} // namespace

std::vector<std::uint8_t> encodePng(const Canvas& canvas, const PngCompression& compression) {
    if (!hasPixels(canvas))
        return {};
    if (const auto indexed = findExactPalette(canvas))
        return encodeIndexed(canvas, *indexed, compression.paletteLevel);
    return encodeTruecolour(canvas, isOpaque(canvas), compression.truecolourLevel);
}

std::vector<std::uint8_t> encodePng(const Canvas& canvas) {
    return encodePng(canvas, PngCompression{});
}

Status writePng(const Canvas& canvas, const std::filesystem::path& path) {
    const std::vector<std::uint8_t> png = encodePng(canvas);
    // Empty output can only mean a canvas without usable pixels, since a real PNG has at least its
    // signature. Returning here leaves whatever is at path untouched.
    if (png.empty())
        return {ImagingError::NoImage, {}};
    return writeFileAtomically(path, png);
}

} // namespace framesmith::imaging
