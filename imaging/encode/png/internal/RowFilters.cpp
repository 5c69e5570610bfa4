#include "RowFilters.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace framesmith::imaging {
namespace {

enum FilterType : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// The predictor of PNG's filter type 4: of left, above and above-left, the one closest to left + above -
// above-left, ties going in that order. Written with selects rather than branches, so the loop stays fast.
inline int paethPredictor(int left, int above, int aboveLeft) {
    const int toLeft = std::abs(above - aboveLeft);
    const int toAbove = std::abs(left - aboveLeft);
    const int toAboveLeft = std::abs(left + above - 2 * aboveLeft);
    const bool aboveCloser = toAbove < toLeft;
    const int nearest = aboveCloser ? above : left;
    const int nearestDistance = aboveCloser ? toAbove : toLeft;
    return toAboveLeft < nearestDistance ? aboveLeft : nearest;
}

// Each filter has a loop of its own, so that the compiler can vectorise the simple ones. The bytes of the
// first pixel have no left neighbour, which counts as zero, as does the row above the first row.
void applyFilter(FilterType type, const std::uint8_t* row, const std::uint8_t* above, std::size_t size,
                 std::size_t bpp, std::uint8_t* out) {
    switch (type) {
    case None:
        std::memcpy(out, row, size);
        return;
    case Sub:
        std::memcpy(out, row, bpp);
        for (std::size_t i = bpp; i < size; ++i)
            out[i] = std::uint8_t(row[i] - row[i - bpp]);
        return;
    case Up:
        for (std::size_t i = 0; i < size; ++i)
            out[i] = std::uint8_t(row[i] - above[i]);
        return;
    case Average:
        for (std::size_t i = 0; i < bpp; ++i)
            out[i] = std::uint8_t(row[i] - (above[i] >> 1));
        for (std::size_t i = bpp; i < size; ++i)
            out[i] = std::uint8_t(row[i] - ((row[i - bpp] + above[i]) >> 1));
        return;
    case Paeth:
        for (std::size_t i = 0; i < bpp; ++i)
            out[i] = std::uint8_t(row[i] - above[i]);
        for (std::size_t i = bpp; i < size; ++i)
            out[i] = std::uint8_t(row[i] - paethPredictor(row[i - bpp], above[i], above[i - bpp]));
        return;
    }
}

// Sum of the filtered bytes read as signed values.
std::size_t signedCost(const std::uint8_t* filtered, std::size_t size) {
    std::size_t cost = 0;
    for (std::size_t i = 0; i < size; ++i)
        cost += std::size_t(std::abs(int(std::int8_t(filtered[i]))));
    return cost;
}

} // namespace

void filterRowAdaptive(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous,
                       std::size_t bytesPerPixel, std::uint8_t* out) {
    const std::size_t size = row.size();
    thread_local std::vector<std::uint8_t> zeroRow;
    thread_local std::vector<std::uint8_t> candidate;
    if (previous.empty()) {
        zeroRow.assign(size, 0);
        previous = zeroRow;
    }
    candidate.resize(size);
    std::uint8_t* best = out + 1;
    applyFilter(None, row.data(), previous.data(), size, bytesPerPixel, best);
    FilterType bestType = None;
    std::size_t bestCost = signedCost(best, size);
    for (FilterType type : {Sub, Up, Average, Paeth}) {
        applyFilter(type, row.data(), previous.data(), size, bytesPerPixel, candidate.data());
        const std::size_t cost = signedCost(candidate.data(), size);
        if (cost < bestCost) {
            bestCost = cost;
            bestType = type;
            std::memcpy(best, candidate.data(), size);
        }
    }
    out[0] = bestType;
}

} // namespace framesmith::imaging
