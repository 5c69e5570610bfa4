#pragma once

#include "DecoderFormat.h"

namespace framesmith::imaging {

// AVIF files, image sequences or still images: the row of the format table that opens them.
extern const DecoderFormat avifFormat;

} // namespace framesmith::imaging
