#include "ApngAnimation.h"

namespace framesmith::imaging {

ApngAnimation::ApngAnimation(FileContent bytes, ApngIndex index)
    : bytes_(std::move(bytes)), index_(std::move(index)), reader_(index_.header),
      composer_(index_.header.width, index_.header.height) {}

const Canvas& ApngAnimation::composeNext() {
    const ApngFrameRecord& record = index_.frames[nextIndex_++];
    const std::uint8_t* pixels = reader_.decode(bytes_, record.data, record.info.width, record.info.height);
    return composer_.compose(record.info, pixels, record.drawableRows);
}

void ApngAnimation::resumeAt(std::uint32_t index, const Canvas& base) {
    composer_.resumeFrom(base);
    nextIndex_ = index;
}

} // namespace framesmith::imaging
