#pragma once

#include <optional>

namespace framesmith::imaging {

// How a file's frames are laid out on a sprite sheet.
struct SheetSettings {
    // Frames a row; none: the count that makes the sheet most nearly square.
    std::optional<int> columns;
    int padding = 0;   // transparent pixels between neighbouring frames
    bool trim = false; // each frame cut to its non-transparent box, identical boxes stored once
    // No page is larger than this on either side: GPUs refuse larger textures, 8192 being the common limit.
    int maxPageSide = 8192;
};

} // namespace framesmith::imaging
