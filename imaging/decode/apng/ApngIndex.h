#pragma once

#include "DecodeLimits.h"
#include "FrameInfo.h"
#include "ImagingError.h"
#include "PngFrameReader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace framesmith::imaging {

// One frame of an APNG: its fcTL, where its image data lies, and how many of its rows arrived.
struct ApngFrameRecord {
    FrameInfo info;
    std::vector<DataSpan> data;
    int drawableRows = 0;
};

struct ApngIndex {
    PngHeader header;
    std::vector<ApngFrameRecord> frames;
    LoopInfo loop;
    std::optional<Damage> damage;
    // Where the file disagrees with itself while every frame a browser shows was read, one sentence each.
    std::vector<std::string> warnings;
};

bool looksLikePng(std::span<const std::uint8_t> bytes);

// A PNG whose acTL comes before its image data, as browsers require to play it; any other PNG is a still
// image.
bool looksLikeApng(std::span<const std::uint8_t> bytes);

// Walks the chunks of an APNG, bounds-checked, and keeps every frame of the animation (the default image
// only when an fcTL precedes it) whose data could be read, checking each frame's image data as it goes.
// Reading stops at IEND, at the end of the bytes, at the frame limit, or at the first thing browsers refuse:
// a bad fcTL, a sequence number out of order, a frame outside the canvas, image data that is missing or does
// not inflate. The frames before that point, and the rows that arrived of the frame it stopped in, are kept;
// a canvas over the limits, or a damaged file without any frame, gives a failure. A checksum is evidence, not
// a verdict: image data under a bad CRC or a bad Adler-32 that inflates is used, as browsers use it, and
// the mismatch is a warning; so is an acTL that counts more frames than a file ending in IEND holds.
Result<ApngIndex> indexApng(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

} // namespace framesmith::imaging
