#include "AnimationDecoder.h"

#include "FileBytes.h"
#include "GifAnimation.h"
#include "GifIndex.h"
#include "StillImage.h"

namespace framesmith::imaging {

Result<std::unique_ptr<AnimationDecoder>> openAnimation(const std::filesystem::path& path,
                                                        const DecodeLimits& limits) {
    Result<std::vector<std::uint8_t>> bytes = readFileBytes(path, limits);
    if (!bytes)
        return bytes.failure();
    // GIFs take the own decoder whatever their name says; Qt's reader is only asked about everything else.
    if (!looksLikeGif(bytes.value()))
        return StillImage::decode(bytes.value(), limits);
    Result<GifIndex> index = indexGif(bytes.value(), limits);
    if (!index)
        return index.failure();
    return std::unique_ptr<AnimationDecoder>(
        new GifAnimation(std::move(bytes.value()), std::move(index.value())));
}

} // namespace framesmith::imaging
