#include "GifFormat.h"

#include "GifAnimation.h"
#include "GifIndex.h"

namespace framesmith::imaging {

namespace {

// Below this the codes of every frame are followed in a few milliseconds, less than a thread costs to start.
constexpr std::size_t smallestCheckedLater = std::size_t(1) << 20;

Result<std::unique_ptr<AnimationDecoder>> openGif(FileContent bytes, const DecodeLimits& limits) {
    const bool later = limits.checkLater && bytes.size() >= smallestCheckedLater;
    Result<GifIndex> index = indexGif(bytes, limits, later ? PixelCheck::FirstFrame : PixelCheck::EveryFrame);
    return openIndexed<GifAnimation>(std::move(bytes), std::move(index), limits);
}

} // namespace

const DecoderFormat gifFormat{looksLikeGif, openGif};

} // namespace framesmith::imaging
