#include "FrameSaver.h"

#include "EncoderClsid.h"
#include "FilePaths.h"
#include "Platform.h"

namespace framesmith::ui {

namespace {

RunReport saveReport() {
    return RunReport(QStringLiteral("frame"), QStringLiteral("frames"), QStringLiteral("saved"));
}

} // namespace

FrameSaver::FrameSaver(imaging::Image& image, const imaging::Guid& pngEncoder,
                       const imaging::SourceFiles& runSources)
    : image_(image), pngEncoder_(pngEncoder), runSources_(runSources) {}

void FrameSaver::setShownFile(const std::filesystem::path& file) {
    shownSource_ = imaging::SourceFiles({file});
}

imaging::Status FrameSaver::saveActiveFrameTo(const std::filesystem::path& file) const {
    if (imaging::Status refused = runSources_.checkTarget(file); !refused)
        return refused;
    if (imaging::Status refused = shownSource_.checkTarget(file); !refused)
        return refused;
    return image_.save(file, encoderForClsid(pngEncoder_));
}

RunReport FrameSaver::saveFrames(const std::vector<Target>& targets,
                                 const std::function<void(std::uint32_t)>& show) const {
    RunReport report = saveReport();
    for (const Target& target : targets) {
        show(target.frameIndex);
        report.record(saveActiveFrame(target.path));
    }
    return report;
}

RunReport FrameSaver::saveAllFrames(const QString& folder, std::uint32_t frameCount) {
    RunReport report = saveReport();
    const HourglassCursor hourglass;
    const std::uint32_t shownFrame = image_.activeFrameIndex();
    for (std::uint32_t number = 1; number <= frameCount; ++number) {
        static_cast<void>(image_.selectActiveFrame(imaging::frameDimensionTime, number - 1));
        report.record(saveActiveFrame(pathInFolder(folder, QStringLiteral("%1.png").arg(number))));
    }
    // The preview and the focused item go on showing the same frame.
    static_cast<void>(image_.selectActiveFrame(imaging::frameDimensionTime, shownFrame));
    return report;
}

std::optional<WriteFailure> FrameSaver::saveActiveFrame(const QString& path) const {
    const imaging::Status saved = saveActiveFrameTo(toFileSystemPath(path));
    if (!saved)
        return WriteFailure{path, saved};
    return std::nullopt;
}

} // namespace framesmith::ui
