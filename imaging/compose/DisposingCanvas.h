#pragma once

#include "Canvas.h"
#include "FrameInfo.h"

#include <optional>

namespace framesmith::imaging {

// The canvas an animation is composed on, with the one piece of history disposal needs. As browsers do it,
// a frame's disposal is carried out just before the next frame is drawn, or when the canvas the next frame
// will be drawn on is asked for; the canvas starts transparent.
class DisposingCanvas {
  public:
    DisposingCanvas(int width, int height);

    // Carries out the last frame's disposal and returns the canvas to draw the frame at left, top, width x
    // height on; that frame's disposal is carried out before the next one.
    Canvas& beginFrame(int left, int top, int width, int height, Disposal disposal);
    // The canvas the next frame will be drawn on: the last frame with its disposal carried out.
    const Canvas& nextBase();
    // Continues from a canvas that nextBase() gave earlier.
    void resumeFrom(const Canvas& base);

  private:
    struct DrawnFrame {
        int left;
        int top;
        int width;
        int height;
        Disposal disposal;
    };

    void carryOutDisposal();
    void allocateOnFirstUse();

    int width_;
    int height_;
    Canvas canvas_;          // allocated when the first frame is drawn: a file only described never needs it
    Canvas beforeLastFrame_; // only kept while the last frame asks to be undone
    std::optional<DrawnFrame> lastFrame_;
};

} // namespace framesmith::imaging
