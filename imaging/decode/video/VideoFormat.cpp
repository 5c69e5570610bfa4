/*
 * Opens a video from bytes in memory or from a path. Both ways wrap the input in a shared
 * VideoSource, then meet in one function that loads FFmpeg before handing the source to
 * VideoAnimation.
 */
#include "VideoFormat.h"

#include "FfmpegLibraries.h"
#include "VideoAnimation.h"

namespace framesmith::imaging {

namespace {

// FFmpeg's libraries are opened once a file is known to be a video, not at every start.
Result<std::unique_ptr<AnimationDecoder>> openVideo(std::shared_ptr<const VideoSource> source,
                                                    const DecodeLimits& limits) {
    // Opening the animation already demuxes the whole file through these libraries, so a failed
    // load has to end here.
    if (Status loaded = loadFfmpeg(); !loaded)
        return loaded;
    return VideoAnimation::open(std::move(source), limits);
}

Result<std::unique_ptr<AnimationDecoder>> openVideoBytes(FileContent bytes, const DecodeLimits& limits) {
    return openVideo(VideoSource::holding(std::move(bytes)), limits);
}

Result<std::unique_ptr<AnimationDecoder>> openVideoFile(const std::filesystem::path& path,
                                                        const DecodeLimits& limits) {
    Result<std::shared_ptr<const VideoSource>> source = VideoSource::openFile(path);
    // Unlike bytes already held, a path can fail to open; value() is taken only after this check.
    if (!source)
        return source.failure();
    return openVideo(std::move(source.value()), limits);
}

} // namespace

// Filled by position, so the order must match DecoderFormat's members.
const DecoderFormat videoFormat{looksLikeVideo, openVideoBytes, openVideoFile};

} // namespace framesmith::imaging
