#pragma once

#include "DecoderFormat.h"

namespace framesmith::imaging {

// Still pictures in any format Qt reads (PNG, JPEG, BMP, ...): the row of the format table that opens them.
extern const DecoderFormat stillFormat;

} // namespace framesmith::imaging
