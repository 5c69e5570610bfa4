#pragma once

#include "FrameTrim.h"

#include <cstddef>
#include <string>
#include <vector>

namespace framesmith::imaging {

// One frame as a sheet describes it: where its pixels are on which page, and where they sit in the frame.
struct SheetEntry {
    std::string filename; // the name the plain split gives the frame
    std::size_t page = 0;
    PixelBox frame;           // on the page
    PixelBox spriteSource;    // in the frame: the whole frame unless trimmed
    double playedSeconds = 0; // as browsers play it, with the time of the repeats --unique left out
};

// One page's description in TexturePacker's JSON array form (frames with filename, frame, rotated, trimmed,
// spriteSourceSize, sourceSize and duration in milliseconds; meta with app, version, image, format, size and
// scale), which Phaser and PixiJS load. A page of several names the others in meta.related_multi_packs, as
// TexturePacker's multipack does, and PixiJS loads them with it. PixiJS 8 keys a frames array by position,
// not by filename (it reads names from TexturePacker's hash form only), so an animations list of names would
// give it no textures: there is none.
struct SheetPageDescription {
    std::string image;
    int width = 0;
    int height = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    std::vector<const SheetEntry*> entries;
    std::vector<std::string> relatedDescriptions;
};

std::string sheetJson(const SheetPageDescription& page);

} // namespace framesmith::imaging
