/*
 * Pairs the WebP signature check with the function opening such files.
 */
#include "WebpFormat.h"

#include "WebpAnimation.h"

namespace framesmith::imaging {

const DecoderFormat webpFormat{looksLikeWebp, WebpAnimation::open};

} // namespace framesmith::imaging
