#pragma once

#include "AnimationDecoder.h"
#include "BackgroundCheck.h"
#include "FileBytes.h"
#include "RgbaComposer.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace framesmith::imaging {

class WorkerPool;

bool looksLikeWebp(std::span<const std::uint8_t> bytes);

// The frames of a WebP, animated or still, from the file's bytes held in memory. libwebp's demuxer finds the
// frames and its decoder decodes each one; they are composed here rather than by libwebp's animation decoder,
// because that one can only start again from the first frame, while random access resumes from any canvas.
class WebpAnimation final : public AnimationDecoder {
  public:
    // Every frame that arrived whole and decodes is kept; reading stops at the first frame that does not. A
    // canvas over the limits, or a file without one sound frame, gives a failure.
    static Result<std::unique_ptr<AnimationDecoder>> open(FileContent bytes, const DecodeLimits& limits);

    int width() const override { return width_; }
    int height() const override { return height_; }
    std::uint32_t frameCount() const override { return std::uint32_t(frames_.size()); }
    FrameInfo frameInfo(std::uint32_t index) const override { return frames_[index].info; }
    LoopInfo loop() const override { return loop_; }
    std::optional<Damage> damage() const override { return damage_; }
    std::vector<std::string> warnings() const override { return warnings_; }
    std::uint32_t nextIndex() const override { return nextIndex_; }
    const Canvas& nextBase() override { return composer_.nextBase(); }
    bool checkPending() const override { return check_ != nullptr; }
    bool checkDone() const override;
    void finishCheck() override;
    ~WebpAnimation() override;

  private:
    const Canvas& composeFrame() override;
    void resumeFrom(std::uint32_t index, const Canvas& base) override;

    struct FrameRecord {
        FrameInfo info;
        std::size_t offset = 0; // the frame's bitstream (ALPH and VP8, or VP8L) in the file
        std::size_t size = 0;
    };

    using SharedBytes = std::shared_ptr<const FileContent>;
    using FramesCheck = BackgroundCheck<std::optional<std::uint32_t>>; // the first frame that does not decode

    WebpAnimation(FileContent bytes, int width, int height);
    static std::optional<std::uint32_t> firstUndecodableFrame(const FileContent& file,
                                                              const std::vector<FrameRecord>& frames,
                                                              std::size_t first, WorkerPool* pool,
                                                              const std::atomic<bool>* stop);
    void checkFrames(const DecodeLimits& limits);
    void cutAt(std::uint32_t bad);
    bool decodeFrame(const FrameRecord& frame);
    bool decodeFrameInto(const FrameRecord& frame, std::uint8_t* target, std::size_t rowBytes) const;

    SharedBytes bytes_;                  // shared with the check of later frames
    std::shared_ptr<FramesCheck> check_; // while the frames after the first are still to be checked
    int width_ = 0;
    int height_ = 0;
    std::vector<FrameRecord> frames_;
    LoopInfo loop_;
    std::optional<Damage> damage_;
    std::vector<std::string> warnings_;
    RgbaComposer composer_;
    std::vector<std::uint8_t> pixels_; // the frame being drawn
    std::uint32_t nextIndex_ = 0;
};

} // namespace framesmith::imaging
