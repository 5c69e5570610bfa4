#include "GifFormat.h"

#include "GifAnimation.h"
#include "GifIndex.h"

namespace framesmith::imaging {

namespace {

Result<std::unique_ptr<AnimationDecoder>> openGif(FileContent bytes, const DecodeLimits& limits) {
    Result<GifIndex> index = indexGif(bytes, limits);
    return openIndexed<GifAnimation>(std::move(bytes), std::move(index));
}

} // namespace

const DecoderFormat gifFormat{looksLikeGif, openGif};

} // namespace framesmith::imaging
