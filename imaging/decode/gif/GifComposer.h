#pragma once

#include "Canvas.h"
#include "DisposingCanvas.h"
#include "GifIndex.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace framesmith::imaging {

// Lays decoded frames onto the canvas the way browsers show an animation: the canvas starts transparent, each
// frame's disposal is carried out just before the next frame is drawn, transparent pixels let the canvas
// show.
class GifComposer {
  public:
    GifComposer(std::span<const std::uint8_t> fileBytes, int width, int height);

    // Draws a frame of which the first arrivedPixels indices (in stored order) arrived; the rest shows the
    // canvas.
    const Canvas& compose(const GifFrameRecord& record, const std::uint8_t* indices,
                          std::size_t arrivedPixels);
    // The canvas the next frame will be drawn on: the last frame with its disposal carried out.
    const Canvas& nextBase();
    // Continues from a canvas that nextBase() gave earlier.
    void resumeFrom(const Canvas& base);

  private:
    void loadPalette(const GifFrameRecord& record);
    void drawRow(Canvas& canvas, const GifFrameRecord& record, const std::uint8_t* rowIndices, int count,
                 int y);
    void drawRows(Canvas& canvas, const GifFrameRecord& record, const std::uint8_t* indices,
                  std::size_t arrivedPixels);

    std::span<const std::uint8_t> fileBytes_;
    DisposingCanvas canvas_;
    std::array<std::uint32_t, 256> palette_{}; // RGBA in canvas byte order
    std::size_t paletteOffset_ = 0;
    int paletteSize_ = -1;
};

} // namespace framesmith::imaging
