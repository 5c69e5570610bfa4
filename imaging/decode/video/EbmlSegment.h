#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace framesmith::imaging {

// Where a WebM or Matroska file's Segment says it ends, when it says so (a file written as a live stream
// leaves the size unknown). FFmpeg's demuxer drops a block cut off at the file's end without a word: a
// Segment ending past the file's end is how a cut file shows.
std::optional<std::uint64_t> ebmlSegmentEnd(std::span<const std::uint8_t> bytes);

class VideoSource;

// Where the first element inside a Cluster (a block) runs past the Cluster's end: FFmpeg's demuxer drops
// such a block without a word, and goes on at the next Cluster. None where every Cluster holds its elements,
// and where a Cluster's size is unknown (a file written as a live stream), which ends the search.
std::optional<std::uint64_t> firstElementPastItsCluster(const VideoSource& source);

} // namespace framesmith::imaging
