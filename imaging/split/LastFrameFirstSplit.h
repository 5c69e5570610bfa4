#pragma once

#include "Image.h"
#include "ImageEncoders.h"
#include "SourceFiles.h"
#include "SplitFailure.h"
#include "SplitLayout.h"
#include "SplitViewer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace framesmith::imaging {

// The split a window shows: one file at a time, each loaded into the image the viewer gives, its frames
// composed once in order while worker threads encode them ahead, then written from the last to the first,
// so that a stop leaves the highest frames. Files and names are those of BatchSplitter
// (outputFolder/Split-NAME/K.png); what is shown, and when the user may stop it, is the viewer's.
class LastFrameFirstSplit {
  public:
    // image is the one the viewer loads each file into; frames are written as PNG with encoder, the PNG
    // encoder the window found (none: every frame fails with ImagingError::NoEncoder). Progress while reading
    // reaches the viewer at most once an interval.
    LastFrameFirstSplit(Image& image, const ImageEncoder* encoder,
                        std::chrono::milliseconds progressInterval);

    // Splits files in order into outputFolder; true when it went through them all, false when the viewer
    // asked to stop.
    bool run(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outputFolder,
             SplitViewer& viewer);

  private:
    std::optional<SplitFailure> splitFile(const std::filesystem::path& source, SplitRunFolders& folders);
    void encodeFramesInOrder(std::uint32_t frameCount);
    std::optional<SplitFailure> writeFrame(const std::filesystem::path& folder, std::uint32_t index);
    bool dueForProgress(std::chrono::steady_clock::time_point& last) const;

    Image& image_;
    const ImageEncoder* encoder_;
    std::chrono::milliseconds progressInterval_;
    SplitViewer* viewer_ = nullptr;
    SourceFiles sources_;
    bool stopped_ = false;
};

} // namespace framesmith::imaging
