#pragma once

#include "Canvas.h"

namespace framesmith::imaging {

struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelBox&) const = default;
};

// The smallest box holding every pixel of canvas that is not fully transparent; a frame with none gives its
// top-left pixel, since engines refuse an empty frame.
PixelBox opaqueBox(const Canvas& canvas);

} // namespace framesmith::imaging
