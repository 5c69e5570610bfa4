#include "VideoFormat.h"

#include "VideoAnimation.h"

namespace framesmith::imaging {

const DecoderFormat videoFormat{looksLikeVideo, VideoAnimation::open};

} // namespace framesmith::imaging
