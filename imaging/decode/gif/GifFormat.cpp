#include "GifFormat.h"

#include "GifAnimation.h"
#include "GifIndex.h"
#include "WorkerPool.h"

namespace framesmith::imaging {

namespace {

// Below this the codes of every frame are followed in a few milliseconds, less than a thread costs to start.
constexpr std::size_t smallestCheckedLater = std::size_t(1) << 20;
// Below this the codes of every frame are followed on one thread sooner than workers would wake for them.
constexpr std::size_t smallestCheckedOnPool = std::size_t(1) << 18;

Result<GifIndex> indexForOpen(const FileContent& bytes, const DecodeLimits& limits) {
    if (limits.checkLater && bytes.size() >= smallestCheckedLater)
        return indexGif(bytes, limits, PixelCheck::FirstFrame);
    if (limits.pool && limits.pool->threadCount() >= 2 && bytes.size() >= smallestCheckedOnPool)
        return indexGifOnPool(bytes, limits, *limits.pool);
    return indexGif(bytes, limits, PixelCheck::EveryFrame);
}

Result<std::unique_ptr<AnimationDecoder>> openGif(FileContent bytes, const DecodeLimits& limits) {
    Result<GifIndex> index = indexForOpen(bytes, limits);
    return openIndexed<GifAnimation>(std::move(bytes), std::move(index), limits);
}

} // namespace

const DecoderFormat gifFormat{looksLikeGif, openGif};

} // namespace framesmith::imaging
