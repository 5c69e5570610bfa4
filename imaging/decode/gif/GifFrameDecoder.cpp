#include "GifFrameDecoder.h"

namespace framesmith::imaging {

std::size_t GifFrameDecoder::decode(const GifFrameRecord& record) {
    if (!record.hasPixelData)
        return 0;
    const std::size_t pixels = std::size_t(record.width) * std::size_t(record.height);
    indices_.resize(pixels + LzwDecoder::outputSlack);
    joinSubBlocks(bytes_, record.pixelDataOffset, joinedData_);
    // The index already followed these codes and knows where they end or go bad; only how many pixels arrived
    // matters here.
    return lzw_.decode(joinedData_, record.minimumCodeSize, indices_.data(), pixels).pixels;
}

} // namespace framesmith::imaging
