#pragma once

#include "RunReport.h"

#include "Guid.h"
#include "Image.h"
#include "ImagingError.h"
#include "SourceFiles.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace framesmith::ui {

// Writes frames of the window's image as PNG files, never over a file being split or the one shown, whatever
// name the user gave the file.
class FrameSaver {
  public:
    // A frame and the path the user knows its file by, in native separators.
    struct Target {
        std::uint32_t frameIndex = 0;
        QString path;
    };

    // The window's image, its PNG encoder and the sources of its split; they must outlive the saver.
    FrameSaver(imaging::Image& image, const imaging::Guid& pngEncoder,
               const imaging::SourceFiles& runSources);

    // The file the image was loaded from.
    void setShownFile(const std::filesystem::path& file);

    imaging::Status saveActiveFrameTo(const std::filesystem::path& file) const;
    // Each target's frame into its path, in order; show makes the frame active, and shown, before it is
    // saved.
    RunReport saveFrames(const std::vector<Target>& targets,
                         const std::function<void(std::uint32_t)>& show) const;

  private:
    std::optional<WriteFailure> saveActiveFrame(const QString& path) const;

    imaging::Image& image_;
    const imaging::Guid& pngEncoder_;
    const imaging::SourceFiles& runSources_;
    imaging::SourceFiles shownSource_;
};

} // namespace framesmith::ui
