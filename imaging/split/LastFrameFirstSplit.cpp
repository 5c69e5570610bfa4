#include "LastFrameFirstSplit.h"

#include "FrameInfo.h"

#include <system_error>

namespace framesmith::imaging {

namespace {

bool isFile(const std::filesystem::path& source) {
    std::error_code error;
    return std::filesystem::is_regular_file(source, error);
}

} // namespace

LastFrameFirstSplit::LastFrameFirstSplit(Image& image, const ImageEncoder* encoder,
                                         std::chrono::milliseconds progressInterval)
    : image_(image), encoder_(encoder), progressInterval_(progressInterval) {}

bool LastFrameFirstSplit::run(const std::vector<std::filesystem::path>& files,
                              const std::filesystem::path& outputFolder, SplitViewer& viewer) {
    viewer_ = &viewer;
    stopped_ = false;
    sources_ = SourceFiles(files);
    SplitRunFolders folders(outputFolder);
    std::size_t started = 0;
    for (const std::filesystem::path& source : files) {
        // A stop asked for before the file is opened leaves the file untouched.
        if (!viewer.goOn()) {
            stopped_ = true;
            break;
        }
        if (!isFile(source)) {
            viewer.fileMissing(source);
            viewer.fileEnded(SourceFailed{source, {ImagingError::FileNotFound, {}}});
            continue;
        }
        viewer.fileStarting(++started, files.size(), source);
        viewer.fileEnded(splitFile(source, folders));
    }
    viewer_ = nullptr;
    return !stopped_;
}

std::optional<SplitFailure> LastFrameFirstSplit::splitFile(const std::filesystem::path& source,
                                                           SplitRunFolders& folders) {
    if (const Status loaded = viewer_->load(source); !loaded)
        return SourceFailed{source, loaded};
    const std::vector<Guid> dimensions = image_.frameDimensionsList();
    const std::uint32_t frameCount = dimensions.empty() ? 0 : image_.frameCount(dimensions.front());
    if (frameCount == 0)
        return SourceFailed{source, {ImagingError::NotDecodable, "no frames"}};
    encodeFramesInOrder(frameCount);
    if (stopped_)
        return std::nullopt;
    const std::filesystem::path folder = folders.folderFor(source);
    if (const Status made = createSplitFolder(folder); !made)
        return WriteFailed{folder, made};
    std::optional<SplitFailure> firstFailure;
    // After a frame fails, the file's other frames are still written.
    for (std::uint32_t index = frameCount; index-- > 0 && !stopped_;) {
        std::optional<SplitFailure> failure = writeFrame(folder, index);
        if (failure && !firstFailure)
            firstFailure = std::move(failure);
        stopped_ = !viewer_->goOn();
        viewer_->frameWritten(frameCount - index, frameCount);
    }
    // Every frame that arrived is written, but the file was not split whole.
    if (const std::optional<Damage> damage = image_.damage(); damage && !firstFailure)
        return SplitDamaged{source, *damage, frameCount};
    return firstFailure;
}

// The last frame is written first, and composing it composes every frame before it. So each frame is composed
// here once, in order, and handed to the encoding workers, with the viewer's goOn() between frames at the
// progress interval (one long wait froze a window for seconds); the walk back down then only writes files.
// Once no more encoded frames are kept, the rest are only composed, and encoded when written.
void LastFrameFirstSplit::encodeFramesInOrder(std::uint32_t frameCount) {
    auto lastProgress = std::chrono::steady_clock::now();
    bool keeping = true;
    for (std::uint32_t index = 0; index < frameCount && !stopped_; ++index) {
        keeping = keeping && image_.encodeAhead(index);
        if (!keeping)
            static_cast<void>(image_.selectActiveFrame(frameDimensionTime, index));
        if (!dueForProgress(lastProgress))
            continue;
        viewer_->reading(index + 1, frameCount);
        stopped_ = !viewer_->goOn();
    }
    image_.finishEncodingAhead();
    viewer_->framesRead(frameCount);
}

std::optional<SplitFailure> LastFrameFirstSplit::writeFrame(const std::filesystem::path& folder,
                                                            std::uint32_t index) {
    // Composed only if its encoded file was not kept: a video's frame composed again decodes from a keyframe.
    static_cast<void>(image_.deferActiveFrame(frameDimensionTime, index));
    const std::filesystem::path file = splitFrameFile(folder, index, pngEncoder().extension);
    Status saved = sources_.checkTarget(file);
    if (saved)
        saved = image_.save(file, encoder_);
    if (!saved)
        return WriteFailed{file, saved};
    return std::nullopt;
}

bool LastFrameFirstSplit::dueForProgress(std::chrono::steady_clock::time_point& last) const {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < progressInterval_)
        return false;
    last = now;
    return true;
}

} // namespace framesmith::imaging
