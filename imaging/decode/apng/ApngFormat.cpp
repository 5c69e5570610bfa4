#include "ApngFormat.h"

#include "ApngAnimation.h"
#include "ApngIndex.h"

namespace framesmith::imaging {

namespace {

Result<std::unique_ptr<AnimationDecoder>> openApng(FileContent bytes, const DecodeLimits& limits) {
    Result<ApngIndex> index = indexApng(bytes, limits);
    if (!index)
        return index.failure();
    return std::unique_ptr<AnimationDecoder>(new ApngAnimation(std::move(bytes), std::move(index.value())));
}

} // namespace

const DecoderFormat apngFormat{looksLikeApng, openApng};

} // namespace framesmith::imaging
