#pragma once

// Comparing a composed canvas with an image read back from a file, for tests that link the engine.

#include "Canvas.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace framesmith::testing {

// The largest difference of any channel between canvas and image, where a pixel transparent in both counts as
// equal whatever its colour (encoders and PNG writers are free to change it); 256 when the sizes differ.
inline int largestDifference(const imaging::Canvas& canvas, const QImage& expected) {
    const QImage image = expected.convertToFormat(QImage::Format_RGBA8888);
    if (image.width() != canvas.width || image.height() != canvas.height)
        return 256;
    int largest = 0;
    for (int y = 0; y < canvas.height; ++y) {
        const std::uint8_t* actual = canvas.row(y);
        const std::uint8_t* wanted = image.constScanLine(y);
        for (int x = 0; x < 4 * canvas.width; x += 4) {
            if (actual[x + 3] == 0 && wanted[x + 3] == 0)
                continue;
            for (int channel = 0; channel < 4; ++channel)
                largest = std::max(largest, std::abs(int(actual[x + channel]) - int(wanted[x + channel])));
        }
    }
    return largest;
}

} // namespace framesmith::testing
