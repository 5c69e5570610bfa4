#pragma once

#include "DecoderFormat.h"

namespace framesmith::imaging {

// WebP files, animated or still: the row of the format table that opens them.
extern const DecoderFormat webpFormat;

} // namespace framesmith::imaging
