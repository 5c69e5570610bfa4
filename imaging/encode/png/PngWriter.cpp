#include "PngWriter.h"

#include "ExactPalette.h"
#include "OutOfMemory.h"
#include "PngCompression.h"
#include "RowDeflate.h"
#include "RowFilters.h"
#include "ScratchBytes.h"
#include "VectorWidths.h"
#include "WorkerPool.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

namespace framesmith::imaging {
namespace {

enum ColourType : std::uint8_t { Truecolour = 2, Indexed = 3, TruecolourAlpha = 6 };

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// Compressors are costly to set up and not thread-safe, so each thread keeps one per level.
libdeflate_compressor* compressorFor(int level) {
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorDeleter>, 13> compressors;
    auto& compressor = compressors[std::size_t(level)];
    if (!compressor)
        compressor.reset(libdeflate_alloc_compressor(level));
    if (!compressor)
        throw std::bad_alloc();
    return compressor.get();
}

// What encoding one frame needs besides the canvas. Kept from frame to frame by each thread, so a split
// does not allocate, clear and fault in fresh frame-sized buffers for every frame.
struct EncoderScratch {
    IndexedPixels indexed;
    ScratchBytes rgbRows; // two rows of an opaque truecolour frame without their alpha
    ScratchBytes rows;
    ScratchBytes png;
    bool paletteImage = false; // whether png was written from indexed

    std::size_t capacity() const {
        return indexed.indices.capacity() + rgbRows.capacity() + rows.capacity() + png.capacity();
    }
};

// Beyond this a thread gives its buffers back after each frame: they are not counted in the memory budget,
// and a huge frame saved once should not keep hundreds of megabytes for the rest of the program. A palette
// frame of 4000 x 4000 needs about 50 MiB, so splits of such GIFs still reuse them.
constexpr std::size_t maxKeptScratchBytes = std::size_t(64) << 20;

void appendBigEndian(ScratchBytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

void storeBigEndian(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(value >> (24 - 8 * i));
}

// Ends the chunk whose length field starts at chunkStart: fills in the length and appends the CRC of type and
// data.
void finishChunk(ScratchBytes& png, std::size_t chunkStart) {
    const std::size_t dataLength = png.size() - chunkStart - 8;
    storeBigEndian(png.data() + chunkStart, std::uint32_t(dataLength));
    const std::uint32_t crc = libdeflate_crc32(0, png.data() + chunkStart + 4, dataLength + 4);
    appendBigEndian(png, crc);
}

std::size_t beginChunk(ScratchBytes& png, std::string_view type) {
    const std::size_t chunkStart = png.size();
    appendBigEndian(png, 0);
    png.insert(png.end(), type.begin(), type.end());
    return chunkStart;
}

void appendChunk(ScratchBytes& png, std::string_view type, std::span<const std::uint8_t> data) {
    const std::size_t chunkStart = beginChunk(png, type);
    png.insert(png.end(), data.begin(), data.end());
    finishChunk(png, chunkStart);
}

void startPng(ScratchBytes& png, int width, int height, int bitDepth, ColourType colourType) {
    static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.assign(signature.begin(), signature.end());
    std::array<std::uint8_t, 13> header{};
    storeBigEndian(header.data(), std::uint32_t(width));
    storeBigEndian(header.data() + 4, std::uint32_t(height));
    header[8] = std::uint8_t(bitDepth);
    header[9] = colourType;
    appendChunk(png, "IHDR", header);
}

// Which compressor takes a frame's filtered rows: libdeflate at a level, or one of our own (see
// RowDeflate.h).
enum class RowsCompressor { Libdeflate, RowAware, Runs };

// Compresses the filtered rows straight into the IDAT chunk, then closes the file with IEND: by libdeflate at
// level, by the row-aware compressor given the scanlines' length rowStride, or by the run compressor.
void finishPng(ScratchBytes& png, std::span<const std::uint8_t> filteredRows, int level,
               RowsCompressor compressor = RowsCompressor::Libdeflate, std::size_t rowStride = 0) {
    const std::size_t chunkStart = beginChunk(png, "IDAT");
    const std::size_t dataStart = png.size();
    std::size_t compressedSize = 0;
    if (compressor != RowsCompressor::Libdeflate) {
        png.resize(dataStart + compressedRowsBound(filteredRows.size()));
        const std::span<std::uint8_t> room = std::span(png).subspan(dataStart);
        compressedSize = compressor == RowsCompressor::RowAware ? compressRows(filteredRows, rowStride, room)
                                                                : compressRuns(filteredRows, room);
    }
    // Our compressors refuse only rows too long for them, which the encoders do not give them; were they to
    // refuse, libdeflate takes the rows rather than the IDAT staying empty.
    if (compressedSize == 0) {
        libdeflate_compressor* deflater = compressorFor(level);
        png.resize(dataStart + libdeflate_zlib_compress_bound(deflater, filteredRows.size()));
        compressedSize = libdeflate_zlib_compress(deflater, filteredRows.data(), filteredRows.size(),
                                                  png.data() + dataStart, png.size() - dataStart);
    }
    png.resize(dataStart + compressedSize);
    finishChunk(png, chunkStart);
    appendChunk(png, "IEND", {});
}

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
        target[bit >> 3] |= std::uint8_t(source[x] << (8 - bitDepth - (bit & 7)));
    }
}

// Rows of indices packed at bitDepth bits, each behind filter type 0 (none); returns the scanlines' length.
std::size_t packIndexedRows(const IndexedPixels& indexed, int width, int height, int bitDepth,
                            ScratchBytes& rows) {
    const std::size_t rowBytes = (std::size_t(width) * std::size_t(bitDepth) + 7) / 8;
    rows.resize((rowBytes + 1) * std::size_t(height));
    for (std::size_t y = 0; y < std::size_t(height); ++y) {
        const std::uint8_t* source = indexed.indices.data() + y * std::size_t(width);
        std::uint8_t* target = rows.data() + y * (rowBytes + 1);
        *target++ = 0;
        if (bitDepth == 8) {
            std::memcpy(target, source, std::size_t(width));
        } else {
            std::memset(target, 0, rowBytes);
            packRow(source, width, unsigned(bitDepth), target);
        }
    }
    return rowBytes + 1;
}

// The PNG of canvas, whose palette and indices are indexed, into png; rows holds its scanlines meanwhile.
void encodeIndexed(int width, int height, const IndexedPixels& indexed, const PngCompression& compression,
                   ScratchBytes& rows, ScratchBytes& png) {
    const int bitDepth = bitDepthFor(indexed.palette.size());
    startPng(png, width, height, bitDepth, Indexed);
    std::array<std::uint8_t, 3 * 256> colours;
    std::array<std::uint8_t, 256> alphas;
    for (std::size_t entry = 0; entry < indexed.palette.size(); ++entry) {
        std::array<std::uint8_t, 4> rgba;
        std::memcpy(rgba.data(), &indexed.palette[entry], rgba.size());
        std::copy(rgba.begin(), rgba.begin() + 3, colours.begin() + std::ptrdiff_t(3 * entry));
        alphas[entry] = rgba[3];
    }
    appendChunk(png, "PLTE", std::span(colours).first(3 * indexed.palette.size()));
    if (indexed.translucentEntries > 0)
        appendChunk(png, "tRNS", std::span(alphas).first(indexed.translucentEntries));
    const std::size_t rowStride = packIndexedRows(indexed, width, height, bitDepth, rows);
    const bool rowAware = compression.rowAwarePalette && rows.size() <= maxRowDeflateBytes;
    finishPng(png, rows, compression.paletteLevel,
              rowAware ? RowsCompressor::RowAware : RowsCompressor::Libdeflate, rowStride);
}

// Byte by byte, which AVX2's and AVX-512's byte shuffles make a 1080p frame's work of 0.13 ms; four-byte
// stores overlapping each other took 0.57 ms and would not vectorise.
FRAMESMITH_FOR_EVERY_VECTOR_WIDTH
void copyRgb(const std::uint8_t* __restrict rgba, std::size_t width, std::uint8_t* __restrict rgb) {
    for (std::size_t x = 0; x < width; ++x) {
        rgb[3 * x] = rgba[4 * x];
        rgb[3 * x + 1] = rgba[4 * x + 1];
        rgb[3 * x + 2] = rgba[4 * x + 2];
    }
}

// Row y of the canvas as the PNG stores it: the canvas's own RGBA, or, for a fully opaque canvas, its RGB
// copied into rgb (nothing is lost). Row by row, so the copy stays in the cache for the filter that reads it.
const std::uint8_t* pngRow(const Canvas& canvas, std::size_t y, bool opaque, std::uint8_t* rgb) {
    const std::uint8_t* rgba = canvas.rgba.data() + y * std::size_t(canvas.width) * 4;
    if (!opaque)
        return rgba;
    copyRgb(rgba, std::size_t(canvas.width), rgb);
    return rgb;
}

// The canvas's rows from firstRow up to endRow as PNG scanlines, into out: each behind filter type 0 (none),
// or behind Paeth's. rgbRows holds two rows of RGB for an opaque canvas.
void filterRows(const Canvas& canvas, bool opaque, std::size_t firstRow, std::size_t endRow, bool paeth,
                ScratchBytes& rgbRows, std::uint8_t* out) {
    const std::size_t bytesPerPixel = opaque ? 3 : 4;
    const std::size_t rowBytes = std::size_t(canvas.width) * bytesPerPixel;
    const std::size_t rgbRowBytes = rowBytes + 1;
    rgbRows.resize(opaque ? 2 * rgbRowBytes : 0);
    // A translucent canvas's rows are its own: no room is set aside for them.
    const auto rgbRow = [&](std::size_t y) {
        return opaque ? rgbRows.data() + (y & 1) * rgbRowBytes : nullptr;
    };
    const std::uint8_t* above =
        firstRow == 0 ? nullptr : pngRow(canvas, firstRow - 1, opaque, rgbRow(firstRow - 1));
    for (std::size_t y = firstRow; y < endRow; ++y, out += rowBytes + 1) {
        const std::uint8_t* row = pngRow(canvas, y, opaque, rgbRow(y));
        if (paeth) {
            filterRowPaeth(row, above, rowBytes, bytesPerPixel, out);
        } else {
            out[0] = 0;
            std::memcpy(out + 1, row, rowBytes);
        }
        above = row;
    }
}

// How a truecolour frame's rows are written.
enum class TruecolourRows { Unfiltered, Paeth, PaethRuns };

// How this frame's rows pack best. Frames composed from GIFs are dithered, where prediction from neighbours
// fails and unfiltered rows come out smaller (2.5 % on a 259-frame sample, in less time); smooth pictures
// (videos, photographs) gain a lot from Paeth's filter, and where that leaves mostly runs the run compressor
// packs them as small as libdeflate in a fraction of its time. So a band of rows is compressed each way,
// quickly, and the smallest wins.
TruecolourRows truecolourRowsFor(const Canvas& canvas, bool opaque, EncoderScratch& scratch) {
    constexpr std::size_t bandRows = 16;
    const std::size_t rowBytes = std::size_t(canvas.width) * (opaque ? 3 : 4);
    const std::size_t rowCount = std::size_t(canvas.height);
    const std::size_t first = rowCount > bandRows ? (rowCount - bandRows) / 2 : 0;
    const std::size_t end = std::min(rowCount, first + bandRows);
    const std::size_t bandBytes = (end - first) * (rowBytes + 1);
    libdeflate_compressor* quick = compressorFor(1);
    const std::size_t bound =
        std::max(libdeflate_zlib_compress_bound(quick, bandBytes), compressedRowsBound(bandBytes));
    scratch.rows.resize(2 * bandBytes + bound);
    std::uint8_t* plain = scratch.rows.data();
    std::uint8_t* filtered = plain + bandBytes;
    const std::span compressed(filtered + bandBytes, bound);
    filterRows(canvas, opaque, first, end, false, scratch.rgbRows, plain);
    filterRows(canvas, opaque, first, end, true, scratch.rgbRows, filtered);
    const std::size_t plainSize = libdeflate_zlib_compress(quick, plain, bandBytes, compressed.data(), bound);
    const std::size_t filteredSize =
        libdeflate_zlib_compress(quick, filtered, bandBytes, compressed.data(), bound);
    if (filteredSize >= plainSize)
        return TruecolourRows::Unfiltered;
    const std::size_t runsSize = compressRuns(std::span(filtered, bandBytes), compressed);
    return runsSize != 0 && runsSize <= filteredSize ? TruecolourRows::PaethRuns : TruecolourRows::Paeth;
}

// A truecolour frame's rows, filtered into scratch.rows; whether they are for the run compressor.
bool takeTruecolourRows(const Canvas& canvas, bool opaque, EncoderScratch& scratch) {
    const std::size_t rowBytes = std::size_t(canvas.width) * (opaque ? 3 : 4);
    const TruecolourRows rows = truecolourRowsFor(canvas, opaque, scratch);
    scratch.rows.resize((rowBytes + 1) * std::size_t(canvas.height));
    filterRows(canvas, opaque, 0, std::size_t(canvas.height), rows != TruecolourRows::Unfiltered,
               scratch.rgbRows, scratch.rows.data());
    return rows == TruecolourRows::PaethRuns;
}

bool hasPixels(const Canvas& canvas) {
    return canvas.width > 0 && canvas.height > 0 &&
           canvas.byteCount() == std::size_t(canvas.width) * std::size_t(canvas.height) * 4;
}

EncoderScratch& threadScratch() {
    thread_local EncoderScratch scratch;
    return scratch;
}

void giveBackIfLarge(EncoderScratch& scratch) {
    if (scratch.capacity() > maxKeptScratchBytes)
        scratch = EncoderScratch{};
}

// Whether canvas is a palette image, whose palette and indices are then in scratch.indexed.
bool findPalette(const Canvas& canvas, EncoderScratch& scratch) {
    scratch.png.clear();
    scratch.paletteImage = hasPixels(canvas) && findExactPalette(canvas, scratch.indexed);
    return scratch.paletteImage;
}

// What is left of canvas to encode once findPalette() looked at it: for a truecolour one its rows, filtered
// into scratch.
TakenPixels takeFound(const Canvas& canvas, const PngCompression& compression, EncoderScratch& scratch) {
    TakenPixels taken;
    taken.compression = compression;
    if (!hasPixels(canvas))
        return taken;
    taken.width = canvas.width;
    taken.height = canvas.height;
    taken.palette = scratch.paletteImage;
    if (!taken.palette) {
        taken.opaque = isOpaque(canvas);
        taken.runs = takeTruecolourRows(canvas, taken.opaque, scratch);
    }
    return taken;
}

// The PNG of what was taken into scratch, in scratch.png; empty for a canvas without pixels.
std::span<const std::uint8_t> encodeTakenInto(const TakenPixels& taken, EncoderScratch& scratch) {
    if (taken.width == 0)
        return {};
    if (taken.palette) {
        encodeIndexed(taken.width, taken.height, scratch.indexed, taken.compression, scratch.rows,
                      scratch.png);
        return scratch.png;
    }
    startPng(scratch.png, taken.width, taken.height, 8, taken.opaque ? Truecolour : TruecolourAlpha);
    finishPng(scratch.png, scratch.rows, taken.compression.truecolourLevel,
              taken.runs ? RowsCompressor::Runs : RowsCompressor::Libdeflate);
    return scratch.png;
}

std::span<const std::uint8_t> encodeFound(const Canvas& canvas, const PngCompression& compression,
                                          EncoderScratch& scratch) {
    return encodeTakenInto(takeFound(canvas, compression, scratch), scratch);
}

// The slower level costs about 40 % more deflate time than the quick one, so it has to save a fair share of
// the bytes: on the benchmark's GIFs it saved 9 % on one first frame (and 10.6 % over all its frames), 4 % on
// another (3.4 %) and 0 to 1.3 % on the rest.
constexpr double smallestPayingSaving = 0.05;
// The row-aware compressor saves where rows repeat rows above, and there it takes about the quick level's
// time or less; where it saves little it searches long for nothing. On the benchmark's GIFs it saved 3.5 % to
// 12 % on three first frames against the quick level, and lost 0.3 % to 2.6 % on the others.
constexpr double rowAwareSmallestPayingSaving = 0.015;

double saving(std::size_t size, std::size_t comparedSize) {
    return 1.0 - double(size) / double(comparedSize);
}

void keepIfSmaller(const ScratchBytes& png, std::vector<std::uint8_t>& kept) {
    if (png.size() < kept.size())
        kept.assign(png.begin(), png.end());
}

// A palette frame's PNG at one compression, in buffers of its own, so that several can be encoded at once.
struct PaletteEncoding {
    PngCompression compression;
    ScratchBytes rows;
    ScratchBytes png;
    bool outOfMemory = false;

    // Run as a task, which must not throw: the failure is the thread's that takes the PNG.
    void encode(const Canvas& canvas, const IndexedPixels& indexed) {
        try {
            encodeIndexed(canvas.width, canvas.height, indexed, compression, rows, png);
        } catch (const std::bad_alloc&) { // not an edge: rethrown by take()
            outOfMemory = true;
        }
    }
};

// The two encodings of the first palette frame that the quick one is compared with (see encodeFirstFrame).
// Where two workers are idle both are encoded there while the quick one is encoded here, since every frame
// after it waits for the choice; otherwise each is encoded here once the choice needs it.
class ProbeEncodings {
  public:
    ProbeEncodings(const Canvas& canvas, const IndexedPixels& indexed, WorkerPool* pool)
        : canvas_(canvas), indexed_(indexed), pool_(pool && pool->idleWorkerCount() >= 2 ? pool : nullptr) {
        rowAware_.compression.rowAwarePalette = true;
        if (!pool_)
            return;
        for (PaletteEncoding* encoding : {&rowAware_, &slower_})
            pool_->submit(tasks_, [this, encoding] { encoding->encode(canvas_, indexed_); });
    }
    ~ProbeEncodings() {
        if (pool_)
            pool_->wait(tasks_);
    }
    ProbeEncodings(const ProbeEncodings&) = delete;
    ProbeEncodings& operator=(const ProbeEncodings&) = delete;

    const PaletteEncoding& rowAware() { return take(rowAware_); }
    const PaletteEncoding& slower() { return take(slower_); }

  private:
    const PaletteEncoding& take(PaletteEncoding& encoding) {
        if (pool_)
            pool_->wait(tasks_);
        else
            encoding.encode(canvas_, indexed_);
        if (encoding.outOfMemory)
            throw std::bad_alloc();
        return encoding;
    }

    const Canvas& canvas_;
    const IndexedPixels& indexed_;
    WorkerPool* pool_;
    TaskGroup tasks_;
    PaletteEncoding rowAware_;
    PaletteEncoding slower_; // at the default level
};

// Chooses the compression of a palette animation's frames from its first frame's PNG at the quick level,
// which probed holds, and the others (see encodeFirstFrame). The default level counts only where the
// row-aware compressor does not pay.
void choosePaletteCompression(ProbeEncodings& others, ProbedPng& probed) {
    const std::size_t quickSize = probed.png.size();
    const PaletteEncoding& rowAware = others.rowAware();
    keepIfSmaller(rowAware.png, probed.png);
    if (saving(rowAware.png.size(), quickSize) >= rowAwareSmallestPayingSaving) {
        probed.compression = rowAware.compression;
        return;
    }
    const PaletteEncoding& slower = others.slower();
    keepIfSmaller(slower.png, probed.png);
    if (saving(slower.png.size(), quickSize) >= smallestPayingSaving)
        probed.compression = slower.compression;
}

} // namespace

ProbedPng encodeFirstFrame(const Canvas& canvas, std::size_t framesToWrite, WorkerPool* pool) {
    constexpr std::size_t fewestFramesWorthProbing = 8;
    constexpr std::size_t fewestPixelsWorthProbing = 64 * 64;
    const bool probing = framesToWrite >= fewestFramesWorthProbing &&
                         std::size_t(canvas.width) * std::size_t(canvas.height) >= fewestPixelsWorthProbing;
    EncoderScratch& scratch = threadScratch();
    ProbedPng probed;
    std::optional<ProbeEncodings> others;
    if (findPalette(canvas, scratch) && probing) {
        probed.compression.paletteLevel = quickPaletteLevel;
        others.emplace(canvas, scratch.indexed, pool);
    }
    const std::span<const std::uint8_t> png = encodeFound(canvas, probed.compression, scratch);
    probed.png.assign(png.begin(), png.end());
    if (others)
        choosePaletteCompression(*others, probed);
    others.reset();
    giveBackIfLarge(scratch);
    return probed;
}

// The buffers a frame needs are grown as it is encoded; what could not grow is given back whole.
template <class Work> auto givingBackOnFailure(EncoderScratch& scratch, Work&& work) {
    return outOfMemoryAsFailure(std::forward<Work>(work), [&scratch] { scratch = EncoderScratch{}; });
}

Result<TakenPixels> takePixels(const Canvas& canvas, const PngCompression& compression) {
    EncoderScratch& scratch = threadScratch();
    return givingBackOnFailure(scratch, [&]() -> Result<TakenPixels> {
        findPalette(canvas, scratch);
        return takeFound(canvas, compression, scratch);
    });
}

Result<std::vector<std::uint8_t>> encodeTaken(const TakenPixels& taken) {
    EncoderScratch& scratch = threadScratch();
    return givingBackOnFailure(scratch, [&]() -> Result<std::vector<std::uint8_t>> {
        const std::span<const std::uint8_t> png = encodeTakenInto(taken, scratch);
        if (png.empty())
            return Failure{ImagingError::NoImage, {}};
        std::vector<std::uint8_t> file(png.begin(), png.end());
        giveBackIfLarge(scratch);
        return file;
    });
}

Result<std::vector<std::uint8_t>> encodePng(const Canvas& canvas, const PngCompression& compression) {
    Result<TakenPixels> taken = takePixels(canvas, compression);
    return taken ? encodeTaken(taken.value()) : taken.failure();
}

Result<std::vector<std::uint8_t>> encodePng(const Canvas& canvas) {
    return encodePng(canvas, PngCompression{});
}

} // namespace framesmith::imaging
