/*
 * Checks a target path against the split's sources and the shown file, then saves the image's
 * active frame to it. A run over several targets goes through the same checks and gathers the
 * failures in a report.
 */
#include "FrameSaver.h"

#include "EncoderClsid.h"
#include "FilePaths.h"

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

// Both checks come before the save, so a refused target is not touched.
imaging::Status FrameSaver::saveActiveFrameTo(const std::filesystem::path& file) const {
    if (imaging::Status refused = runSources_.checkTarget(file); !refused)
        return refused;
    if (imaging::Status refused = shownSource_.checkTarget(file); !refused)
        return refused;
    return image_.save(file, encoderForClsid(pngEncoder_));
}

// The save writes whichever frame is active, so show has to run first for each target. A failure
// is recorded and the run goes on with the next.
RunReport FrameSaver::saveFrames(const std::vector<Target>& targets,
                                 const std::function<void(std::uint32_t)>& show) const {
    RunReport report = saveReport();
    for (const Target& target : targets) {
        show(target.frameIndex);
        report.record(saveActiveFrame(target.path));
    }
    return report;
}

std::optional<WriteFailure> FrameSaver::saveActiveFrame(const QString& path) const {
    const imaging::Status saved = saveActiveFrameTo(toFileSystemPath(path));
    if (!saved)
        return WriteFailure{path, saved};
    return std::nullopt;
}

} // namespace framesmith::ui
