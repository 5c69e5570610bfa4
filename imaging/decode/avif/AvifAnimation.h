#pragma once

#include "AnimationDecoder.h"
#include "FileBytes.h"

#include <avif/avif.h>

#include <memory>
#include <span>
#include <vector>

namespace framesmith::imaging {

// An ISOBMFF file whose 'ftyp' box names the brand 'avif' or 'avis', as its major or a compatible brand.
bool looksLikeAvif(std::span<const std::uint8_t> bytes);

// The frames of an AVIF image sequence, or the one frame of a still AVIF, from the file's bytes held in
// memory. Every frame is a whole picture: nothing is composed, each is converted from YUV to RGBA.
class AvifAnimation final : public AnimationDecoder {
  public:
    // Every frame is decoded once here, because only decoding tells whether a frame arrived whole; reading
    // stops at the first that does not. A canvas over the limits, or no sound frame, gives a failure.
    static Result<std::unique_ptr<AnimationDecoder>> open(FileContent bytes, const DecodeLimits& limits);

    int width() const override { return canvas_.width; }
    int height() const override { return canvas_.height; }
    std::uint32_t frameCount() const override { return std::uint32_t(frames_.size()); }
    FrameInfo frameInfo(std::uint32_t index) const override { return frames_[index]; }
    // libavif 0.11 does not read the edit list that holds a sequence's repetitions: sequences play forever,
    // as browsers play those without one.
    LoopInfo loop() const override { return LoopInfo{std::nullopt, frames_.size() > 1 ? 0u : 1u}; }
    std::optional<Damage> damage() const override { return damage_; }
    std::optional<StreamFacts> streamFacts() const override;
    std::uint32_t nextIndex() const override { return nextIndex_; }
    const Canvas& composeNext() override;
    const Canvas& nextBase() override { return canvas_; }
    void resumeAt(std::uint32_t index, const Canvas& base) override;
    bool decodesFromKeyframes() const override { return true; }

  private:
    struct DecoderDeleter {
        void operator()(avifDecoder* decoder) const;
    };

    AvifAnimation(FileContent bytes, avifDecoder* decoder);
    static avifResult read(avifIO* io, std::uint32_t flags, std::uint64_t offset, std::size_t size,
                           avifROData* out);
    Status indexFrames(const DecodeLimits& limits);
    bool decodeFrame(std::uint32_t index);
    bool convertFrame();

    FileContent bytes_; // libavif reads the frames from these bytes, which must outlive its decoder
    // Reads the bytes without telling their size: libavif refuses a file shorter than its boxes say when it
    // knows the size, while a file cut off in its media data still holds the frames before the cut.
    avifIO input_{};
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder_;
    std::vector<FrameInfo> frames_;
    std::optional<Damage> damage_;
    Canvas canvas_;
    std::uint32_t nextIndex_ = 0;
};

} // namespace framesmith::imaging
