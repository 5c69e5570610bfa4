#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace framesmith::testing {

// A GIF described in the test itself, written with giflib's encoder, so that the main behaviours are tested
// without the shared corpus.
struct FixtureFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices; // width * height palette indices, row by row
    int disposal = 0;                  // 0..3 as in the graphic control extension
    int transparentIndex = -1;         // -1: none
    bool interlaced = false;
    std::vector<std::uint32_t> localPalette; // 0xRRGGBB; empty: use the global one
    int delayCentiseconds = 10;
};

struct FixtureGif {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> globalPalette; // 0xRRGGBB, up to 256 entries
    std::vector<FixtureFrame> frames;
};

// Writes gif to path, with a NETSCAPE2.0 loop count before the first frame when loopCount is given; false
// (with a warning) when giflib refuses.
bool writeFixtureGif(const FixtureGif& gif, const QString& path, std::optional<int> loopCount = std::nullopt);

// frameCount full-screen frames of width x height; frame k is filled with palette colour k % 256 and carries
// a one-pixel marker of colour (k + 1) % 256 at (k % width, 0), so that every frame differs from its
// neighbours.
FixtureGif solidFramesGif(int width, int height, int frameCount);

// The colour solidFramesGif gives palette index i (distinct for all 256 indices).
std::uint32_t fixturePaletteColour(int index);

} // namespace framesmith::testing
