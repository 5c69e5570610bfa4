#pragma once

#include "DecoderFormat.h"

namespace framesmith::imaging {

// Animated PNG files: the row of the format table that opens them.
extern const DecoderFormat apngFormat;

} // namespace framesmith::imaging
