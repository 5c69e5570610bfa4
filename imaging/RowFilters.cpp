/*
 * Turns one row of image bytes into a PNG-filtered row, a type byte followed by the filtered
 * bytes. Each filter is first run only for its cost, nothing being stored; the cheapest is then
 * run again to write the output. out must therefore hold row.size() + 1 bytes, and a previous row
 * that isn't empty must be at least as long as row.
 */
#include "RowFilters.h"

#include <cstdlib>
#include <vector>

namespace framesmith::imaging {
namespace {

enum FilterType : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Ties go to left, then above, then aboveLeft, the order a PNG decoder repeats to undo the filter.
// With 10, 20 and 15 the estimate is 15, so aboveLeft wins at distance 0.
std::uint8_t paethPredictor(int left, int above, int aboveLeft) {
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return std::uint8_t(left);
    return toAbove <= toAboveLeft ? std::uint8_t(above) : std::uint8_t(aboveLeft);
}

// The filtered byte at i for type; the first row sees an all-zero row above, as decoders assume.
std::uint8_t filtered(FilterType type, const std::uint8_t* row, const std::uint8_t* above, std::size_t i,
                      std::size_t bpp) {
    // The first pixel has no left neighbour: at bpp 4, bytes 0 to 3 use 0 and byte 4 uses row[0].
    const int left = i >= bpp ? row[i - bpp] : 0;
    const int up = above[i];
    const int upLeft = i >= bpp ? above[i - bpp] : 0;
    switch (type) {
    case Sub:
        return std::uint8_t(row[i] - left);
    case Up:
        return std::uint8_t(row[i] - up);
    case Average:
        // The sum is an int, so 200 and 100 average to 150 instead of wrapping at 256 first.
        return std::uint8_t(row[i] - ((left + up) >> 1));
    case Paeth:
        return std::uint8_t(row[i] - paethPredictor(left, up, upLeft));
    case None:
        break;
    }
    return row[i];
}

// Sum of the filtered bytes read as signed values.
std::size_t signedCost(FilterType type, const std::uint8_t* row, const std::uint8_t* above, std::size_t size,
                       std::size_t bpp) {
    std::size_t cost = 0;
    // A byte of 255 counts as 1 and 128 as 128, so small differences either way are cheap.
    for (std::size_t i = 0; i < size; ++i)
        cost += std::size_t(std::abs(int(std::int8_t(filtered(type, row, above, i, bpp)))));
    return cost;
}

} // namespace

void filterRowAdaptive(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous,
                       std::size_t bytesPerPixel, std::uint8_t* out) {
    const std::size_t size = row.size();
    thread_local std::vector<std::uint8_t> zeroRow;
    if (previous.empty()) {
        zeroRow.assign(size, 0);
        // The span points into this thread's zeroRow, which stays untouched until the thread's
        // next call.
        previous = zeroRow;
    }
    FilterType best = None;
    std::size_t bestCost = signedCost(None, row.data(), previous.data(), size, bytesPerPixel);
    for (FilterType type : {Sub, Up, Average, Paeth}) {
        const std::size_t cost = signedCost(type, row.data(), previous.data(), size, bytesPerPixel);
        // Strictly less, so on a tie the earlier type stays, None before all others.
        if (cost < bestCost) {
            bestCost = cost;
            best = type;
        }
    }
    out[0] = best;
    for (std::size_t i = 0; i < size; ++i)
        out[i + 1] = filtered(best, row.data(), previous.data(), i, bytesPerPixel);
}

} // namespace framesmith::imaging
