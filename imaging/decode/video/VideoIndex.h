#pragma once

#include "DecodeLimits.h"
#include "FrameInfo.h"
#include "ImagingError.h"

#include <cstdint>
#include <optional>
#include <vector>

struct AVFormatContext;

namespace framesmith::imaging {

// The frames of one video stream as its packets tell them, demuxed once without decoding: how many, when
// each is shown and for how long, and where decoding can start.
struct VideoIndex {
    struct Keyframe {
        std::int64_t decodingTime = 0;
        // What a seek asks for: FFmpeg's mov and matroska demuxers both take a seek's time as a presentation
        // time (mov maps it onto decoding times by the stream's smallest presentation time).
        std::int64_t presentationTime = 0;
    };

    // Presentation timestamps in the stream's time base, ascending: frame K is shown at the K-th.
    std::vector<std::int64_t> presentationTimes;
    std::vector<FrameInfo> frames;
    std::vector<Keyframe> keyframes; // in decoding order
    std::optional<Damage> damage;
    // Every frame has a time of its own, and keyframes come in decoding and in presentation order: seeking by
    // time lands where it should. Otherwise (a damaged file repeats blocks, say) decoding starts again from
    // the file's start.
    bool seekable = true;

    // Reads every packet of stream (the input is left at its end). Frames past limits.maxFrameCount are
    // left out; a packet cut short, a demuxer error or a packet from badDataAt in the file on ends the index
    // there, with the damage it found.
    static VideoIndex read(AVFormatContext* format, int stream, const DecodeLimits& limits,
                           std::optional<std::uint64_t> badDataAt = std::nullopt);

    // The first frame shown at presentationTime or after it; the frame count when none is.
    std::uint32_t frameAt(std::int64_t presentationTime) const;
    // The last keyframe shown no later than frame index: decoding from there reaches it.
    Keyframe keyframeBefore(std::uint32_t index) const;
};

} // namespace framesmith::imaging
