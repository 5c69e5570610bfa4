#include "AnimationDecoder.h"

#include "ApngAnimation.h"
#include "ApngIndex.h"
#include "FileBytes.h"
#include "GifAnimation.h"
#include "GifIndex.h"
#include "LibraryMessages.h"
#include "StillImage.h"
#include "WebpAnimation.h"

namespace framesmith::imaging {

namespace {

// The content picks the decoder, whatever the name says; Qt's reader is only asked about still images.
Result<std::unique_ptr<AnimationDecoder>> openByContent(FileContent bytes, const DecodeLimits& limits) {
    if (looksLikeWebp(bytes))
        return WebpAnimation::open(std::move(bytes), limits);
    if (looksLikeApng(bytes)) {
        Result<ApngIndex> index = indexApng(bytes, limits);
        if (!index)
            return index.failure();
        return std::unique_ptr<AnimationDecoder>(
            new ApngAnimation(std::move(bytes), std::move(index.value())));
    }
    if (!looksLikeGif(bytes))
        return StillImage::decode(bytes, limits);
    Result<GifIndex> index = indexGif(bytes, limits);
    if (!index)
        return index.failure();
    return std::unique_ptr<AnimationDecoder>(new GifAnimation(std::move(bytes), std::move(index.value())));
}

// Takes content already held to limits.maxFileBytes.
Result<std::unique_ptr<AnimationDecoder>> openContent(FileContent bytes, const DecodeLimits& limits) {
    Result<std::unique_ptr<AnimationDecoder>> decoder = openByContent(std::move(bytes), limits);
    // Known from the index alone, before a frame is decoded: a few bytes a frame can ask for hours of work.
    if (decoder) {
        const AnimationDecoder& opened = *decoder.value();
        const std::uint64_t canvasPixels = std::uint64_t(opened.width()) * std::uint64_t(opened.height());
        if (canvasPixels * opened.frameCount() > limits.maxTotalPixels)
            return Failure{ImagingError::TooLarge, {}};
    }
    return decoder;
}

} // namespace

Result<std::unique_ptr<AnimationDecoder>> openAnimation(const std::filesystem::path& path,
                                                        const DecodeLimits& limits) {
    const DecodingFile decoding(path);
    Result<FileContent> bytes = readFileBytes(path, limits);
    if (!bytes)
        return bytes.failure();
    return openContent(std::move(bytes.value()), limits);
}

Result<std::unique_ptr<AnimationDecoder>> openAnimation(std::span<const std::uint8_t> bytes,
                                                        const DecodeLimits& limits) {
    if (bytes.size() > limits.maxFileBytes)
        return Failure{ImagingError::TooLarge, {}};
    return openContent(FileContent(bytes.begin(), bytes.end()), limits);
}

} // namespace framesmith::imaging
