#pragma once

#include "DecodeLimits.h"
#include "Image.h"
#include "ImagingError.h"

#include <QString>

#include <cstdint>

namespace framesmith::ui {

// The file the window shows and which of its frames is current: the one the frame list marks, the commands
// act on and the image holds active, kept here alone so that they never disagree.
class ShownFile {
  public:
    // Opens the file at path in place of the one shown, whose frames are let go first: two files' frames are
    // never held at once. Its first frame is current; the failure when it gave no image.
    imaging::Status open(const QString& path, const imaging::DecodeLimits& limits);
    // No file, no frames, nothing current; what the file held goes back to the system.
    void close();
    // Applies the check the open left running (Image::finishCheck), waiting for it if need be; true when it
    // found a bad code. A current frame it dropped gives way to the last frame kept.
    bool finishCheck();

    // Makes frameIndex current, composed when a command first needs it: the window follows the user without
    // waiting for each frame. Every item of the frame list stands for a frame, so it is always in range.
    void choose(std::uint32_t frameIndex);
    // Makes frameIndex current and composes it now.
    void show(std::uint32_t frameIndex);
    // The frame list has no focused item: no frame is current until one is chosen.
    void chooseNone();

    imaging::Image& image() { return image_; }
    const imaging::Image& image() const { return image_; }
    // The path the user opened, in native separators; empty without a file.
    const QString& path() const { return path_; }
    std::uint32_t frameCount() const { return frameCount_; }
    // The frame current; -1 when the frame list has no focused item.
    int currentFrame() const { return currentFrame_; }

  private:
    imaging::Image image_;
    QString path_;
    std::uint32_t frameCount_ = 0;
    int currentFrame_ = 0;
};

} // namespace framesmith::ui
