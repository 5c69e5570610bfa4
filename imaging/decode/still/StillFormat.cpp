#include "StillFormat.h"

#include "StillImage.h"

namespace framesmith::imaging {

namespace {

// Qt's readers know their own formats: whatever no animated format took is theirs to accept or refuse.
bool anyContent(std::span<const std::uint8_t>) {
    return true;
}

Result<std::unique_ptr<AnimationDecoder>> openStill(FileContent bytes, const DecodeLimits& limits) {
    return StillImage::decode(bytes, limits);
}

} // namespace

const DecoderFormat stillFormat{anyContent, openStill};

} // namespace framesmith::imaging
