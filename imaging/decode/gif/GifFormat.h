#pragma once

#include "DecoderFormat.h"

namespace framesmith::imaging {

// GIF files: the row of the format table that opens them.
extern const DecoderFormat gifFormat;

} // namespace framesmith::imaging
