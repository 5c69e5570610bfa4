#pragma once

#include "Canvas.h"
#include "ImagingError.h"

#include <cstdint>
#include <vector>

namespace framesmith::imaging {

class WorkerPool;

// Deflate effort (libdeflate levels 1 to 12) of the two kinds of PNG the encoder writes. The defaults are the
// ones the benchmark chose; other values are there to measure against them.
struct PngCompression {
    int paletteLevel = 7;
    int truecolourLevel = 3;
    // Palette frames compressed by the row-aware compressor instead, which ignores paletteLevel.
    bool rowAwarePalette = false;
};

// The faster palette level an animation gets when the default one does not pay on it.
constexpr int quickPaletteLevel = 6;

// encodePng(canvas) at the given compression.
Result<std::vector<std::uint8_t>> encodePng(const Canvas& canvas, const PngCompression& compression);

// A frame's pixels as the encoder takes them from its canvas (its palette and indices, or its rows
// filtered), held in the calling thread's encoding buffers. Once they are taken the canvas may go, or be
// drawn on again, while encodeTaken() compresses them, which is most of the work.
struct TakenPixels {
    int width = 0; // 0 for a canvas without pixels
    int height = 0;
    PngCompression compression;
    bool palette = false;
    bool opaque = false; // of truecolour rows: RGB without alpha
    bool runs = false;   // truecolour rows for the run compressor
};

// encodePng(canvas, compression) in two steps: takePixels() reads the canvas, then encodeTaken(), on the same
// thread before any other encoding there, makes the PNG.
Result<TakenPixels> takePixels(const Canvas& canvas, const PngCompression& compression);
Result<std::vector<std::uint8_t>> encodeTaken(const TakenPixels& taken);

// A frame's PNG and the compression the other frames of its animation should get.
struct ProbedPng {
    std::vector<std::uint8_t> png;
    PngCompression compression;
};

// Encodes the first frame to be written of an animation of framesToWrite frames, and chooses the compression
// of the others: a palette frame is encoded at the quick level and by the row-aware compressor, which the
// others get if it saved at least 1.5 % (it is about as fast where it saves, slower where it does not); else
// it is encoded at the default level too, which the others get if that saved at least 5 %, else the quick
// level. The smallest PNG is kept. The choice depends on this frame's pixels alone, so the bytes written do
// not depend on which thread encodes what when. Under 8 frames to write, the other encodings would not be won
// back, and under 64 x 64 pixels what they save is too small to tell: all get the default. Where pool has two
// idle workers, the row-aware and the default level's encodings are made there while the quick one is made
// here; otherwise each is made here once the choice needs it.
ProbedPng encodeFirstFrame(const Canvas& canvas, std::size_t framesToWrite, WorkerPool* pool = nullptr);

} // namespace framesmith::imaging
