#pragma once

#include "DecodeLimits.h"
#include "Image.h"
#include "RunReport.h"
#include "SplitViewer.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

class TForm1;

namespace framesmith::ui {

// The window's side of a split: the engine's LastFrameFirstSplit loads each file into an image of the run's
// own, so that the preview and the frame list stay the user's to browse, and this shows where it is in the
// form's two status lines, its progress bar and the GIF list, and handles the window's messages between
// steps, so that "Cancel Split" answers, browsing goes on and the window stays painted.
class WindowSplit final : public imaging::SplitViewer {
  public:
    // limits are those each file is opened with.
    WindowSplit(TForm1& form, const imaging::DecodeLimits& limits);

    // Splits the files at paths into outputFolder; the outcome of every file the run reached.
    RunReport run(const QStringList& paths, const QString& outputFolder);

    bool goOn() override;
    void fileMissing(const std::filesystem::path& source) override;
    void fileStarting(std::size_t number, std::size_t count, const std::filesystem::path& source) override;
    imaging::Status load(const std::filesystem::path& source) override;
    void reading(std::uint32_t composed, std::uint32_t frameCount) override;
    void framesRead(std::uint32_t frameCount) override;
    void frameWritten(std::uint32_t written, std::uint32_t frameCount) override;
    void fileEnded(const std::optional<imaging::SplitFailure>& failure) override;

  private:
    void showFrameLine(const QString& text);
    void showProgress(std::uint32_t written, std::uint32_t frameCount);

    TForm1& form_;
    const imaging::DecodeLimits limits_;
    imaging::Image image_; // the file being split
    RunReport report_;
    // Where the run is: the file's number from 1, and its row in the GIF list.
    std::size_t fileNumber_ = 0;
    int fileRow_ = -1;
    std::optional<std::filesystem::path> lastLoaded_;
};

} // namespace framesmith::ui
