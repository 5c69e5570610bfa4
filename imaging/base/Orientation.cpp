#include "Orientation.h"

#include <cmath>
#include <cstring>

namespace framesmith::imaging {

namespace {

// The turn as a matrix over pixel offsets: (x, y) goes to (xx x + xy y, yx x + yy y), up to a shift.
struct TurnMatrix {
    int xx, xy, yx, yy;
};

TurnMatrix matrixOf(Orientation orientation) {
    TurnMatrix turn = orientation.mirrored ? TurnMatrix{-1, 0, 0, 1} : TurnMatrix{1, 0, 0, 1};
    for (int k = 0; k < orientation.clockwiseQuarters; ++k) // a quarter turn clockwise: (x, y) to (-y, x)
        turn = TurnMatrix{-turn.yx, -turn.yy, turn.xx, turn.xy};
    return turn;
}

Orientation orientationOf(TurnMatrix turn) {
    for (const bool mirrored : {false, true})
        for (int quarters = 0; quarters < 4; ++quarters) {
            const Orientation candidate{mirrored, quarters};
            const TurnMatrix known = matrixOf(candidate);
            if (known.xx == turn.xx && known.xy == turn.xy && known.yx == turn.yx && known.yy == turn.yy)
                return candidate;
        }
    return {};
}

int signOf(double value) {
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

} // namespace

Orientation Orientation::then(Orientation next) const {
    const TurnMatrix first = matrixOf(*this);
    const TurnMatrix second = matrixOf(next);
    return orientationOf(
        TurnMatrix{second.xx * first.xx + second.xy * first.yx, second.xx * first.xy + second.xy * first.yy,
                   second.yx * first.xx + second.yy * first.yx, second.yx * first.xy + second.yy * first.yy});
}

std::string Orientation::description() const {
    static const char* const rotations[] = {"", "rotated 90° clockwise", "rotated 180°",
                                            "rotated 90° anticlockwise"};
    std::string text = mirrored ? "mirrored left to right" : "";
    if (clockwiseQuarters != 0)
        text += (text.empty() ? "" : ", then ") + std::string(rotations[clockwiseQuarters]);
    return text;
}

Orientation Orientation::fromDisplayMatrix(const std::int32_t matrix[9]) {
    // A source pixel (p, q) goes to (a p + c q, b p + d q), shifted: the turn is whichever of the two axis
    // patterns the matrix is nearer, its signs read off it (a negative determinant mirrors).
    const double a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
    const bool keepsAxes = std::fabs(a) + std::fabs(d) >= std::fabs(b) + std::fabs(c);
    const TurnMatrix turn =
        keepsAxes ? TurnMatrix{signOf(a), 0, 0, signOf(d)} : TurnMatrix{0, signOf(c), signOf(b), 0};
    if (turn.xx * turn.yy - turn.xy * turn.yx == 0) // a degenerate matrix: shown as stored
        return {};
    return orientationOf(turn);
}

Orientation Orientation::fromRotationAndMirror(int anticlockwiseQuarters, bool hasMirror, int mirrorMode) {
    const Orientation rotation{false, (4 - (anticlockwiseQuarters & 3)) % 4};
    if (!hasMirror)
        return rotation;
    // Top and bottom exchanged is left and right exchanged, then half a turn.
    const Orientation mirror = mirrorMode == 1 ? Orientation{true, 0} : Orientation{true, 2};
    return rotation.then(mirror);
}

void drawOriented(const std::uint8_t* pixels, std::size_t stride, int width, int height,
                  Orientation orientation, Canvas& target) {
    if (orientation.isIdentity()) {
        for (int y = 0; y < height; ++y)
            std::memcpy(target.row(y), pixels + std::size_t(y) * stride, std::size_t(width) * 4);
        return;
    }
    // Where source pixel (0, 0) lands and how far a step right and a step down move in the target.
    const TurnMatrix turn = matrixOf(orientation);
    const std::ptrdiff_t targetWidth = target.width;
    const std::ptrdiff_t stepRight = turn.xx + turn.yx * targetWidth;
    const std::ptrdiff_t stepDown = turn.xy + turn.yy * targetWidth;
    const std::ptrdiff_t originX = (turn.xx < 0 || turn.xy < 0) ? target.width - 1 : 0;
    const std::ptrdiff_t originY = (turn.yx < 0 || turn.yy < 0) ? target.height - 1 : 0;
    auto* const out = reinterpret_cast<std::uint32_t*>(target.rgba.data());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = pixels + std::size_t(y) * stride;
        std::uint32_t* at = out + originY * targetWidth + originX + stepDown * y;
        for (int x = 0; x < width; ++x, source += 4, at += stepRight)
            std::memcpy(at, source, 4);
    }
}

} // namespace framesmith::imaging
