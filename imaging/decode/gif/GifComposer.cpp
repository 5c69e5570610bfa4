#include "GifComposer.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace framesmith::imaging {

namespace {

// The order rows are stored in: top to bottom, or the four passes of an interlaced frame.
struct RowPass {
    int firstRow;
    int step;
};
constexpr RowPass plainOrder[] = {{0, 1}};
// A frame of 10 rows is stored as rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
constexpr RowPass interlacedOrder[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

void paintOpaque(std::uint8_t* target, const std::uint8_t* indices, int count, const std::uint32_t* palette) {
    for (int x = 0; x < count; ++x)
        std::memcpy(target + 4 * x, &palette[indices[x]], 4);
}

void paintKeyedPixels(std::uint8_t* target, const std::uint8_t* indices, int count,
                      const std::uint32_t* palette, std::uint8_t transparentIndex) {
    for (int x = 0; x < count; ++x) {
        std::uint32_t shown;
        std::memcpy(&shown, target + 4 * x, 4);
        // A transparent pixel writes back what the canvas already shows, so every pixel takes the
        // same path.
        const std::uint32_t pixel = indices[x] == transparentIndex ? shown : palette[indices[x]];
        std::memcpy(target + 4 * x, &pixel, 4);
    }
}

// Transparent pixels come in runs (encoders mark what did not change), so eight indices are tested at once:
// a group without the transparent index is painted without tests, a group of nothing else is skipped.
void paintKeyed(std::uint8_t* target, const std::uint8_t* indices, int count, const std::uint32_t* palette,
                std::uint8_t transparentIndex) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    // The transparent index repeated in all eight bytes: 5 gives 0x0505050505050505.
    const std::uint64_t keyed = ones * transparentIndex;
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        std::uint64_t group;
        std::memcpy(&group, indices + x, 8);
        const std::uint64_t difference = group ^ keyed; // zero bytes where the index is the transparent one
        if (difference == 0)
            continue;
        // Non-zero exactly when some byte of the difference is zero: 0x00 - 0x01 borrows and sets
        // the high bit, which ~difference keeps. A borrow may also mark the byte above, but only
        // when a real zero lies below it, so the test for the whole group holds.
        if (((difference - ones) & ~difference & highs) == 0)
            paintOpaque(target + 4 * x, indices + x, 8, palette);
        else
            paintKeyedPixels(target + 4 * x, indices + x, 8, palette, transparentIndex);
    }
    // The last zero to seven pixels, too few for a group.
    paintKeyedPixels(target + 4 * x, indices + x, count - x, palette, transparentIndex);
}

using RowPainter = void (*)(std::uint8_t* target, const std::uint8_t* indices, int count,
                            const std::uint32_t* palette, int transparentIndex);

void paintRow(std::uint8_t* target, const std::uint8_t* indices, int count, const std::uint32_t* palette,
              int transparentIndex) {
    if (transparentIndex < 0)
        paintOpaque(target, indices, count, palette);
    else
        paintKeyed(target, indices, count, palette, std::uint8_t(transparentIndex));
}

#if defined(__x86_64__)
// The same pixels eight at a time where the processor has AVX2: the palette entries are gathered in one
// instruction and the transparent ones blended with the canvas, where one at a time the drawing of a
// 480x480 frame took half a millisecond on the thread that composes the frames in order.
[[gnu::target("avx2")]] void paintRowGathered(std::uint8_t* target, const std::uint8_t* indices, int count,
                                              const std::uint32_t* palette, int transparentIndex) {
    const __m256i keyed = _mm256_set1_epi32(transparentIndex);
    const auto* entries = reinterpret_cast<const int*>(palette);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i wide =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + x)));
        auto* const pixels = reinterpret_cast<__m256i*>(target + 4 * x);
        const __m256i shown = _mm256_cmpeq_epi32(wide, keyed); // the canvas shows through these
        const int shownLanes = _mm256_movemask_epi8(shown);
        if (shownLanes == -1)
            continue;
        const __m256i colours = _mm256_i32gather_epi32(entries, wide, 4);
        _mm256_storeu_si256(pixels, shownLanes == 0
                                        ? colours
                                        : _mm256_blendv_epi8(colours, _mm256_loadu_si256(pixels), shown));
    }
    paintRow(target + 4 * x, indices + x, count - x, palette, transparentIndex);
}
#endif

RowPainter chooseRowPainter() {
#if defined(__x86_64__)
    __builtin_cpu_init(); // this may run before the constructor that would have done it
    if (__builtin_cpu_supports("avx2"))
        return paintRowGathered;
#endif
    return paintRow;
}

const RowPainter paintRowFast = chooseRowPainter();

} // namespace

GifComposer::GifComposer(std::span<const std::uint8_t> fileBytes, int width, int height)
    : fileBytes_(fileBytes), canvas_(width, height) {}

void GifComposer::loadPalette(const GifFrameRecord& record) {
    // Offset and size identify a table in the file's bytes, so frames in a row that share one
    // don't load it again.
    if (record.paletteOffset == paletteOffset_ && record.paletteSize == paletteSize_)
        return;
    // Browsers draw an index past the table, and every index of a frame without any table, in opaque black
    // (the transparent index still lets the canvas show).
    palette_.fill(packRgba(0, 0, 0, 0xff));
    const std::uint8_t* entry = fileBytes_.data() + record.paletteOffset;
    for (int index = 0; index < record.paletteSize; ++index, entry += 3)
        palette_[std::size_t(index)] = packRgba(entry[0], entry[1], entry[2], 0xff);
    paletteOffset_ = record.paletteOffset;
    paletteSize_ = record.paletteSize;
}

void GifComposer::drawRow(Canvas& canvas, const GifFrameRecord& record, const std::uint8_t* rowIndices,
                          int count, int y) {
    std::uint8_t* target = canvas.row(y) + 4 * std::size_t(record.left);
    paintRowFast(target, rowIndices, count, palette_.data(), record.transparentIndex);
}

void GifComposer::drawRows(Canvas& canvas, const GifFrameRecord& record, const std::uint8_t* indices,
                           std::size_t arrivedPixels) {
    // On a canvas 100 wide, a frame 20 wide at left 90 shows 10 pixels a row, yet each stored row
    // still takes 20 indices.
    const int visibleWidth = std::min(record.width, canvas.width - record.left);
    if (visibleWidth <= 0)
        return;
    const std::size_t rowLength = std::size_t(record.width);
    std::size_t rowStart = 0;
    const std::span<const RowPass> passes(record.interlaced ? std::span<const RowPass>(interlacedOrder)
                                                            : std::span<const RowPass>(plainOrder));
    for (const RowPass& pass : passes) {
        for (int row = pass.firstRow; row < record.height; row += pass.step, rowStart += rowLength) {
            // With rows of 10 and 25 pixels arrived, two rows are drawn whole and the third gets 5
            // pixels.
            if (rowStart >= arrivedPixels)
                return;
            const int y = record.top + row;
            const std::size_t arrivedInRow = arrivedPixels - rowStart;
            // Rows below the canvas are skipped but still counted in rowStart, as later interlaced
            // passes hold rows that may be visible.
            if (y < canvas.height)
                drawRow(canvas, record, indices + rowStart,
                        int(std::min<std::size_t>(visibleWidth, arrivedInRow)), y);
        }
    }
}

const Canvas& GifComposer::compose(const GifFrameRecord& record, const std::uint8_t* indices,
                                   std::size_t arrivedPixels) {
    // Runs even when no pixel arrived, so that the frame's area and disposal still reach the
    // canvas history.
    Canvas& canvas =
        canvas_.beginFrame(record.left, record.top, record.width, record.height, record.disposal);
    if (arrivedPixels > 0) {
        loadPalette(record);
        drawRows(canvas, record, indices, arrivedPixels);
    }
    return canvas;
}

const Canvas& GifComposer::nextBase() {
    return canvas_.nextBase();
}

void GifComposer::resumeFrom(const Canvas& base) {
    canvas_.resumeFrom(base);
}

} // namespace framesmith::imaging
