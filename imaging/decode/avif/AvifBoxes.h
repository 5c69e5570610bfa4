#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace framesmith::imaging {

// What the AVIF decoder reads of the file's boxes itself, beside libavif.

// Whether the file's 'meta' box lists an item of type 'grid': a picture libavif puts together from tiles,
// in planes of its own.
bool holdsGridItem(std::span<const std::uint8_t> file);

// The durations of an image sequence's frames as libavif 0.11 reads them: from the 'stts' box of the first
// track with 'av01' samples in chunks that is no auxiliary ('auxl') track, in its 'mdhd' timescale, a
// frame past the last run lasting as long as the frames of that run.
struct TrackTiming {
    std::uint64_t timescale = 0;
    std::vector<std::uint32_t> durations; // one a frame
};
// The first frameCount frames' durations; none without such a track, or where its 'mdhd' or 'stts' cannot
// be read. libavif sums the durations before a
// frame to give its timing, which over every frame of a sequence whose durations vary took 4 s for 10,000.
std::optional<TrackTiming> readTrackTiming(std::span<const std::uint8_t> file, std::uint32_t frameCount);

} // namespace framesmith::imaging
