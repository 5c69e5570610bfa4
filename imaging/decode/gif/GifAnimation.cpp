#include "GifAnimation.h"

namespace framesmith::imaging {

GifAnimation::GifAnimation(FileContent bytes, GifIndex index)
    : bytes_(std::move(bytes)), index_(std::move(index)), frameDecoder_(bytes_),
      composer_(bytes_, index_.width, index_.height) {}

const Canvas& GifAnimation::composeNext() {
    const GifFrameRecord& record = index_.frames[nextIndex_++];
    const std::size_t arrived = frameDecoder_.decode(record);
    return composer_.compose(record, frameDecoder_.indices(), arrived);
}

FrameInfo GifAnimation::frameInfo(std::uint32_t index) const {
    const GifFrameRecord& record = index_.frames[index];
    return FrameInfo{record.left, record.top,      record.width, record.height, record.delayCentiseconds,
                     100,         record.disposal, Blend::Over};
}

void GifAnimation::resumeAt(std::uint32_t index, const Canvas& base) {
    composer_.resumeFrom(base);
    nextIndex_ = index;
}

} // namespace framesmith::imaging
