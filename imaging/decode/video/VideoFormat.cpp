#include "VideoFormat.h"

#include "FfmpegLibraries.h"
#include "VideoAnimation.h"

namespace framesmith::imaging {

namespace {

// FFmpeg's libraries are opened once a file is known to be a video, not at every start.
Result<std::unique_ptr<AnimationDecoder>> openVideo(FileContent bytes, const DecodeLimits& limits) {
    if (Status loaded = loadFfmpeg(); !loaded)
        return loaded;
    return VideoAnimation::open(std::move(bytes), limits);
}

} // namespace

const DecoderFormat videoFormat{looksLikeVideo, openVideo};

} // namespace framesmith::imaging
