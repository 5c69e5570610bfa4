#pragma once

#include <cstddef>
#include <cstdint>

namespace framesmith::imaging {

// Filters one row of a truecolour image for PNG with filter type 4 (Paeth): writes the type byte and the
// filtered bytes into out (size + 1 bytes). above is the unfiltered row above, or null for the first row.
// On pictures from videos and cameras, Paeth alone packs within about 2 % of choosing the best filter per row
// by the usual sum-of-absolute-values estimate, and it takes a tenth of the time: it is vectorised, the
// estimate needs five filters and five sums a row. Deflate packs rows filtered by one filter faster, too.
void filterRowPaeth(const std::uint8_t* row, const std::uint8_t* above, std::size_t size,
                    std::size_t bytesPerPixel, std::uint8_t* out);

} // namespace framesmith::imaging
