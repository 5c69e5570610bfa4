#include "AvifFormat.h"

#include "AvifAnimation.h"
#include "AvifLibrary.h"

namespace framesmith::imaging {

namespace {

// libavif is opened once a file is known to be an AVIF, not at every start.
Result<std::unique_ptr<AnimationDecoder>> openAvif(FileContent bytes, const DecodeLimits& limits) {
    if (Status loaded = loadLibavif(); !loaded)
        return loaded;
    return AvifAnimation::open(std::move(bytes), limits);
}

} // namespace

const DecoderFormat avifFormat{looksLikeAvif, openAvif};

} // namespace framesmith::imaging
