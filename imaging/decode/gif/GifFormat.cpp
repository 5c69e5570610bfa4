#include "GifFormat.h"

#include "GifAnimation.h"
#include "GifIndex.h"

namespace framesmith::imaging {

namespace {

Result<std::unique_ptr<AnimationDecoder>> openGif(FileContent bytes, const DecodeLimits& limits) {
    Result<GifIndex> index = indexGif(bytes, limits);
    if (!index)
        return index.failure();
    return std::unique_ptr<AnimationDecoder>(new GifAnimation(std::move(bytes), std::move(index.value())));
}

} // namespace

const DecoderFormat gifFormat{looksLikeGif, openGif};

} // namespace framesmith::imaging
