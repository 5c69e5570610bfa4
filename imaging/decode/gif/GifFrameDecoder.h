#pragma once

#include "GifIndex.h"
#include "LzwDecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace framesmith::imaging {

// Turns one frame's pixel data into palette indices, reading straight from the file's bytes.
class GifFrameDecoder {
  public:
    explicit GifFrameDecoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Decodes record's pixels into indices() in the order they are stored (interlaced frames in pass order)
    // and returns how many of them arrived; the rest of indices() is undefined.
    std::size_t decode(const GifFrameRecord& record);
    const std::uint8_t* indices() const { return indices_.data(); }

  private:
    std::span<const std::uint8_t> bytes_;
    LzwDecoder lzw_;
    std::vector<std::uint8_t> joinedData_;
    std::vector<std::uint8_t> indices_;
};

} // namespace framesmith::imaging
