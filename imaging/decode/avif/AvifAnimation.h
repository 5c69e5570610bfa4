#pragma once

#include "AnimationDecoder.h"
#include "AvifBoxes.h"
#include "FileBytes.h"
#include "Orientation.h"

#include <avif/avif.h>

#include <map>
#include <memory>
#include <span>
#include <vector>

namespace framesmith::imaging {

// An ISOBMFF file whose 'ftyp' box names the brand 'avif' or 'avis', as its major or a compatible brand.
bool looksLikeAvif(std::span<const std::uint8_t> bytes);

// The frames of an AVIF image sequence, or the one frame of a still AVIF, from the file's bytes held in
// memory. Every frame is a whole picture: nothing is composed, each is converted from YUV to RGBA and turned
// as the file's 'irot' and 'imir' say.
class AvifAnimation final : public AnimationDecoder {
  public:
    // Reads the container alone: frames, their durations and where their bytes lie, decoding nothing. The
    // frames stop before the first whose bytes run past the end of the file. A canvas over the limits,
    // pictures the decoders would hold past them, or no frame that arrived gives a failure.
    static Result<std::unique_ptr<AnimationDecoder>> open(FileContent bytes, const DecodeLimits& limits);

    // The size shown: the stored picture's sides exchanged by a quarter turn.
    int width() const override { return orientation_.shownWidth(storedWidth_, storedHeight_); }
    int height() const override { return orientation_.shownHeight(storedWidth_, storedHeight_); }
    std::uint32_t frameCount() const override { return std::uint32_t(frames_.size()); }
    FrameInfo frameInfo(std::uint32_t index) const override { return frames_[index]; }
    // libavif 0.11 does not read the edit list that holds a sequence's repetitions: sequences play forever,
    // as browsers play those without one.
    LoopInfo loop() const override { return LoopInfo{std::nullopt, frames_.size() > 1 ? 0u : 1u}; }
    // What the index found; else the first frame composed that did not decode, known once it is composed.
    // The pictures libavif and dav1d hold at most, known from the container: what a split sets aside.
    std::optional<std::uint64_t> decoderBytes() const override { return decoderBytes_; }
    std::optional<Damage> damage() const override;
    std::optional<StreamFacts> streamFacts() const override;
    std::uint32_t nextIndex() const override { return nextIndex_; }
    const Canvas& nextBase() override { return canvas(); }
    bool exchangeCanvas(Canvas& spare) override;
    bool decodesFromKeyframes() const override { return true; }

  private:
    const Canvas& composeFrame() override;
    void resumeFrom(std::uint32_t index, const Canvas& base) override;

    struct DecoderDeleter {
        void operator()(avifDecoder* decoder) const;
    };

    AvifAnimation(FileContent bytes, avifDecoder* decoder);
    static avifResult read(avifIO* io, std::uint32_t flags, std::uint64_t offset, std::size_t size,
                           avifROData* out);
    std::uint32_t framesWithin(const DecodeLimits& limits) const;
    Status checkLimits(const DecodeLimits& limits);
    Status indexFrames(const DecodeLimits& limits);
    std::optional<TrackTiming> trackTiming(std::uint32_t count) const;
    void findKeyframes(std::uint32_t count);
    std::uint32_t arrivedFrames(std::uint32_t count) const;
    bool arrived(std::uint32_t index) const;
    std::uint32_t keyframeBefore(std::uint32_t index) const;
    bool knownToFail(std::uint32_t index) const;
    bool decodeFrame(std::uint32_t index);
    bool hasStoredSize(const avifImage& image) const;
    bool convertFrame();
    Canvas& canvas();

    FileContent bytes_; // libavif reads the frames from these bytes, which must outlive its decoder
    // Reads the bytes without telling their size: libavif refuses a file shorter than its boxes say when it
    // knows the size, while a file cut off in its media data still holds the frames before the cut.
    avifIO input_{};
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder_;
    int storedWidth_ = 0;
    int storedHeight_ = 0;
    Orientation orientation_;
    bool gridItem_ = false;
    std::vector<FrameInfo> frames_;
    std::vector<std::uint32_t> keyframes_; // ascending, from 0
    // The first frame libavif failed to decode after each keyframe: every later frame of that run fails too,
    // as it would when decoded from the keyframe.
    std::map<std::uint32_t, std::uint32_t> failures_;
    std::optional<Damage> damage_;
    std::optional<std::uint32_t> firstUndecoded_;
    std::uint64_t decoderBytes_ = 0; // what libavif and dav1d hold at most, from the container
    Canvas canvas_;                  // made for the first frame asked for: --info needs none
    CanvasBytes upright_;            // a turned frame as stored, converted before it is drawn onto the canvas
    std::uint32_t nextIndex_ = 0;
};

} // namespace framesmith::imaging
