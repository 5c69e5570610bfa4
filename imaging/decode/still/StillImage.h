#pragma once

#include "AnimationDecoder.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace framesmith::imaging {

// A single picture in a format Qt reads (PNG, JPEG, BMP, ...), shown as an animation of one frame.
class StillImage final : public AnimationDecoder {
  public:
    static Result<std::unique_ptr<AnimationDecoder>> decode(std::span<const std::uint8_t> bytes,
                                                            const DecodeLimits& limits);

    int width() const override { return picture_.width; }
    int height() const override { return picture_.height; }
    std::uint32_t frameCount() const override { return 1; }
    FrameInfo frameInfo(std::uint32_t) const override {
        return FrameInfo{0, 0, picture_.width, picture_.height, 0, 100, Disposal::Keep, Blend::Source};
    }
    LoopInfo loop() const override { return {}; }
    std::optional<Damage> damage() const override { return std::nullopt; }
    std::vector<std::string> warnings() const override { return warnings_; }
    std::uint32_t nextIndex() const override { return nextIndex_; }
    // The picture is whole: it is drawn on no canvas, and any of its size will do.
    const Canvas& nextBase() override { return picture_; }

  private:
    const Canvas& composeFrame() override;
    void resumeFrom(std::uint32_t index, const Canvas& base) override;

    StillImage(Canvas picture, std::vector<std::string> warnings);

    Canvas picture_;
    std::vector<std::string> warnings_;
    std::uint32_t nextIndex_ = 0;
};

} // namespace framesmith::imaging
