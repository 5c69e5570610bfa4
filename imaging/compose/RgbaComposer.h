#pragma once

#include "Canvas.h"
#include "DisposingCanvas.h"
#include "FrameInfo.h"

#include <cstdint>

namespace framesmith::imaging {

// Lays decoded RGBA frames (APNG, WebP) onto the canvas by the frames' own dispose and blend operations, as
// browsers show them: the canvas starts transparent, a frame's disposal is carried out just before the next
// frame is drawn.
class RgbaComposer {
  public:
    RgbaComposer(int width, int height);

    // Draws the first arrivedRows rows of a frame of placement.width x placement.height straight RGBA pixels,
    // rows packed; the rows that did not arrive show the canvas. placement lies inside the canvas.
    const Canvas& compose(const FrameInfo& placement, const std::uint8_t* pixels, int arrivedRows);
    // The same for a frame given a row at a time, so that it is never held whole: beginFrame(), then
    // drawRow() for each row that arrived, in any order; the rows not drawn show the canvas.
    void beginFrame(const FrameInfo& placement);
    void drawRow(int row, const std::uint8_t* pixels);
    // The frame begun last, as drawn so far.
    const Canvas& frame() const { return *drawing_; }
    // Where the frame begun last starts on the canvas, and the bytes from one canvas row to the next: for a
    // decoder that writes a frame that replaces what lies under it straight onto the canvas.
    std::uint8_t* frameOnCanvas() { return drawing_->row(placement_.top) + 4 * std::size_t(placement_.left); }
    std::size_t canvasRowBytes() const { return 4 * std::size_t(drawing_->width); }
    // The canvas the next frame will be drawn on: the last frame with its disposal carried out.
    const Canvas& nextBase();
    // Continues from a canvas that nextBase() gave earlier.
    void resumeFrom(const Canvas& base);

  private:
    DisposingCanvas canvas_;
    FrameInfo placement_;
    Canvas* drawing_ = nullptr;
};

} // namespace framesmith::imaging
