#pragma once

#include <cstdint>

struct AVCodecParameters;

namespace framesmith::imaging {

// The most bytes a stream's decoder may hold in pictures, known before decoding from the picture size, the
// layout (FFmpeg's pixel format, or the bit depth and chroma layout the H.264 or H.265 configuration record
// names; 8-bit 4:2:0 where neither says) and the number of pictures the codec keeps: its references as
// the level bounds them for H.264 and H.265, the picture each of its frame threads decodes and one waiting
// to be shown. Conservative: a stream that keeps fewer than it may is refused where it might have fitted.
std::uint64_t decoderFootprint(const AVCodecParameters& parameters, int width, int height, unsigned threads);

} // namespace framesmith::imaging
