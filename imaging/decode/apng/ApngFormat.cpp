/*
 * Opens a PNG that announces an animation before its image data: the content is indexed first,
 * then moved into the decoder along with that index.
 */
#include "ApngFormat.h"

#include "ApngAnimation.h"
#include "ApngIndex.h"

namespace framesmith::imaging {

namespace {

Result<std::unique_ptr<AnimationDecoder>> openApng(FileContent bytes, const DecodeLimits& limits) {
    Result<ApngIndex> index = indexApng(bytes, limits);
    return openIndexed<ApngAnimation>(std::move(bytes), std::move(index));
}

} // namespace

const DecoderFormat apngFormat{looksLikeApng, openApng};

} // namespace framesmith::imaging
