#include "ApngAnimation.h"

namespace framesmith::imaging {

ApngAnimation::ApngAnimation(FileContent bytes, ApngIndex index)
    : bytes_(std::move(bytes)), index_(std::move(index)), reader_(index_.header),
      composer_(index_.header.width, index_.header.height) {}

// A frame that is not interlaced goes onto the canvas row by row: held whole beside the canvas and the one
// disposal restores, a frame of a giant canvas took a fourth canvas's memory.
const Canvas& ApngAnimation::composeFrame() {
    const ApngFrameRecord& record = index_.frames[nextIndex_++];
    const FrameInfo& info = record.info;
    if (index_.header.interlaced) {
        const std::uint8_t* pixels = reader_.decode(bytes_, record.data, info.width, info.height);
        return composer_.compose(info, pixels, record.drawableRows);
    }
    composer_.beginFrame(info);
    reader_.decodeRows(bytes_, record.data, info.width, info.height, [&](int y, const std::uint8_t* rgba) {
        if (y < record.drawableRows)
            composer_.drawRow(y, rgba);
    });
    return composer_.frame();
}

void ApngAnimation::resumeFrom(std::uint32_t index, const Canvas& base) {
    composer_.resumeFrom(base);
    nextIndex_ = index;
}

} // namespace framesmith::imaging
