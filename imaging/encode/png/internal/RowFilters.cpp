#include "RowFilters.h"

namespace framesmith::imaging {
namespace {

constexpr std::uint8_t paethFilterType = 4;

// The predictor of PNG's filter type 4: of left, above and above-left, the one closest to left + above -
// above-left, ties going in that order. Selects on 16-bit values rather than branches, so that the compiler
// turns the row's loop into vector code: encoding reads unfiltered neighbours only, so no byte waits for
// another.
inline std::uint8_t paethPredictor(std::uint8_t left, std::uint8_t above, std::uint8_t aboveLeft) {
    const std::int16_t fromLeft = std::int16_t(above - aboveLeft);
    const std::int16_t fromAbove = std::int16_t(left - aboveLeft);
    const std::int16_t fromBoth = std::int16_t(fromLeft + fromAbove);
    const std::int16_t toLeft = fromLeft < 0 ? std::int16_t(-fromLeft) : fromLeft;
    const std::int16_t toAbove = fromAbove < 0 ? std::int16_t(-fromAbove) : fromAbove;
    const std::int16_t toAboveLeft = fromBoth < 0 ? std::int16_t(-fromBoth) : fromBoth;
    const bool aboveCloser = toAbove < toLeft;
    const std::uint8_t nearest = aboveCloser ? above : left;
    const std::int16_t nearestDistance = aboveCloser ? toAbove : toLeft;
    return toAboveLeft < nearestDistance ? aboveLeft : nearest;
}

} // namespace

void filterRowPaeth(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
                    std::size_t size, std::size_t bytesPerPixel, std::uint8_t* __restrict out) {
    *out++ = paethFilterType;
    // Above the first row everything counts as zero, where the predictor is always the left neighbour.
    if (above == nullptr) {
        for (std::size_t i = 0; i < bytesPerPixel && i < size; ++i)
            out[i] = row[i];
        for (std::size_t i = bytesPerPixel; i < size; ++i)
            out[i] = std::uint8_t(row[i] - row[i - bytesPerPixel]);
        return;
    }
    for (std::size_t i = 0; i < bytesPerPixel && i < size; ++i)
        out[i] = std::uint8_t(row[i] - above[i]);
    for (std::size_t i = bytesPerPixel; i < size; ++i)
        out[i] =
            std::uint8_t(row[i] - paethPredictor(row[i - bytesPerPixel], above[i], above[i - bytesPerPixel]));
}

} // namespace framesmith::imaging
