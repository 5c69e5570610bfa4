/*
 * Keeps one image with its path, frame count and current frame. Opening takes the count from the
 * image's first dimension; finishCheck reads it again once the image's own check is done. The
 * current frame is -1 when none is chosen.
 */
#include "ShownFile.h"

#include "FilePaths.h"
#include "Platform.h"

#include <algorithm>
#include <vector>

namespace framesmith::ui {

imaging::Status ShownFile::open(const QString& path, const imaging::DecodeLimits& limits) {
    // The earlier image is released before the next is loaded, so the two are not held together.
    close();
    image_ = imaging::Image::load(toFileSystemPath(path), limits);
    path_ = path;
    const std::vector<imaging::Guid> dimensions = image_.frameDimensionsList();
    frameCount_ = dimensions.empty() ? 0 : image_.frameCount(dimensions.front());
    return image_.loadFailure();
}

void ShownFile::close() {
    image_ = imaging::Image();
    path_.clear();
    frameCount_ = 0;
    currentFrame_ = 0;
    // What the file held in the heap between smaller buffers would otherwise stay the process's.
    ReturnFreedMemory();
}

bool ShownFile::finishCheck() {
    if (!image_.finishCheck())
        return false;
    const std::uint32_t listed = frameCount_;
    frameCount_ = image_.frameCount(imaging::frameDimensionTime);
    // If 10 frames become 6 while frame 8 is current, frame 5 is chosen; -1 becomes 0. A count of
    // 0 is left out because clamp needs an upper bound no lower than 0.
    if (frameCount_ != listed && frameCount_ > 0)
        choose(std::uint32_t(std::clamp(currentFrame_, 0, int(frameCount_) - 1)));
    return true;
}

void ShownFile::choose(std::uint32_t frameIndex) {
    currentFrame_ = int(frameIndex);
    static_cast<void>(image_.deferActiveFrame(imaging::frameDimensionTime, frameIndex));
}

void ShownFile::show(std::uint32_t frameIndex) {
    currentFrame_ = int(frameIndex);
    static_cast<void>(image_.selectActiveFrame(imaging::frameDimensionTime, frameIndex));
}

void ShownFile::chooseNone() {
    currentFrame_ = -1;
}

} // namespace framesmith::ui
