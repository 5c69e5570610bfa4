#pragma once

#include <cstdint>

namespace framesmith::imaging {

// The predictor of PNG's filter type 4, which the encoder filters with and the APNG decoder undoes: of left,
// above and above-left, the one closest to left + above - above-left, ties going in that order. Selects on
// 16-bit values rather than branches, so that the compiler turns a row's loop into vector code where no byte
// waits for another (encoding reads unfiltered neighbours only).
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

} // namespace framesmith::imaging
