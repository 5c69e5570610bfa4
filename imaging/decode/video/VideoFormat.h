#pragma once

#include "DecoderFormat.h"

namespace framesmith::imaging {

// MP4, MOV, WebM and Matroska videos: the row of the format table that opens them.
extern const DecoderFormat videoFormat;

} // namespace framesmith::imaging
