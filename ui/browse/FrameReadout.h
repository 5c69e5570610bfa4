#pragma once

#include "Image.h"

#include <QString>

#include <cstdint>

namespace framesmith::ui {

// What the window says about the frame shown: a tool tip with the whole story and the short line shown in
// the preview, "Frame 12 / 300 · 40 ms · 1920x1080".
struct FrameReadout {
    QString toolTip;
    QString line;
};

// frameIndex must be a frame of image, which has frameCount frames.
FrameReadout describeFrame(const imaging::Image& image, std::uint32_t frameIndex, std::uint32_t frameCount);

} // namespace framesmith::ui
