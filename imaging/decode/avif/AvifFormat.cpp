#include "AvifFormat.h"

#include "AvifAnimation.h"

namespace framesmith::imaging {

const DecoderFormat avifFormat{looksLikeAvif, AvifAnimation::open};

} // namespace framesmith::imaging
