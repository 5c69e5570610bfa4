/*
 * Keeps one canvas from frame to frame and puts off each frame's disposal until the canvas is next
 * asked for. lastFrame_ holds the disposal still owed; carryOutDisposal() clears it, so repeated
 * nextBase() calls dispose only once.
 */
#include "DisposingCanvas.h"

#include <algorithm>
#include <utility>

namespace framesmith::imaging {

DisposingCanvas::DisposingCanvas(int width, int height) : width_(width), height_(height) {}

void DisposingCanvas::allocateOnFirstUse() {
    if (canvas_.width != width_ || canvas_.height != height_)
        canvas_ = Canvas(width_, height_);
}

void DisposingCanvas::carryOutDisposal() {
    if (!lastFrame_)
        return;
    const DrawnFrame& last = *lastFrame_;
    if (last.disposal == Disposal::RestorePrevious) {
        // Swapping avoids a copy; what lands in beforeLastFrame_ is stale and is overwritten
        // before it is used again.
        std::swap(canvas_, beforeLastFrame_);
    } else if (last.disposal == Disposal::ClearToTransparent) {
        // Only what lies on the canvas: a GIF frame may reach past the screen.
        const int right = std::min(last.left + last.width, canvas_.width);
        // On a canvas 100 high, a frame at top 90 with height 20 is cleared down to row 99.
        const int bottom = std::min(last.top + last.height, canvas_.height);
        for (int y = last.top; y < bottom && last.left < right; ++y)
            std::fill_n(canvas_.row(y) + 4 * std::size_t(last.left), 4 * std::size_t(right - last.left),
                        std::uint8_t(0));
    }
    lastFrame_.reset();
}

Canvas& DisposingCanvas::beginFrame(int left, int top, int width, int height, Disposal disposal) {
    allocateOnFirstUse();
    carryOutDisposal();
    // Copied after the previous disposal, so that undoing this frame does not bring the previous
    // one back.
    if (disposal == Disposal::RestorePrevious)
        beforeLastFrame_ = canvas_;
    lastFrame_ = DrawnFrame{left, top, width, height, disposal};
    return canvas_;
}

const Canvas& DisposingCanvas::nextBase() {
    allocateOnFirstUse();
    carryOutDisposal();
    return canvas_;
}

void DisposingCanvas::resumeFrom(const Canvas& base) {
    // base already has its disposal carried out, so any disposal still owed is dropped.
    canvas_ = base;
    lastFrame_.reset();
}

} // namespace framesmith::imaging
