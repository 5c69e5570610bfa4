#pragma once

#include "Canvas.h"
#include "DecodeLimits.h"
#include "FrameInfo.h"
#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace framesmith::imaging {

// Composes the frames of one decoded file forward, one after the other; random access is built on top of it
// by resuming from canvases it handed out earlier.
class AnimationDecoder {
  public:
    virtual ~AnimationDecoder() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual std::uint32_t frameCount() const = 0;
    // Frame index (below frameCount()) as the file describes it, known without decoding.
    virtual FrameInfo frameInfo(std::uint32_t index) const = 0;
    virtual LoopInfo loop() const = 0;
    // Set when the file broke off or went bad partway: frameCount() then counts only the frames that arrived.
    virtual std::optional<Damage> damage() const = 0;
    // Where the file disagrees with itself but every frame a browser shows was read: a checksum that does not
    // match data that still decodes, a frame count other than the frames present. One sentence each.
    virtual std::vector<std::string> warnings() const { return {}; }
    // The codec and frame rate of a video or an image sequence; none for the other formats.
    virtual std::optional<StreamFacts> streamFacts() const { return std::nullopt; }
    // The frame composeNext() gives; frameCount() once every frame was given.
    virtual std::uint32_t nextIndex() const = 0;
    // Composes frame nextIndex(), valid until the next call on this object; refused once every frame was
    // given.
    Result<const Canvas*> composeNext();
    // The canvas frame nextIndex() will be drawn on, for resuming there later.
    virtual const Canvas& nextBase() = 0;
    // Gives the caller the canvas composeNext() drew last and takes spare in its place for the next frame,
    // where each frame is a whole picture that covers every pixel (a video's, an AVIF's): the frame is kept
    // without a copy. False, nothing exchanged, where frames are drawn over the ones before.
    virtual bool exchangeCanvas(Canvas& /*spare*/) { return false; }
    // Continues at frame index (at most frameCount()), drawing it on base: a canvas nextBase() gave when
    // nextIndex() was index. Refused, the decoder staying where it was, for an index past the end or a base
    // of another size than the decoder's.
    Status resumeAt(std::uint32_t index, const Canvas& base);
    // Whether going back costs decoding forward from a keyframe, however near the canvas resumed from: a
    // video's or an image sequence's frames are pictures predicted from earlier pictures, not drawn on a
    // canvas.
    virtual bool decodesFromKeyframes() const { return false; }
    // The most the decoder holds of its own beside the canvases (reference and pooled pictures), never over
    // DecodeLimits::maxDecoderBytes, where the file tells it before a frame is decoded; none where it does
    // not, and a decoder that decodesFromKeyframes() may then hold up to that limit.
    virtual std::optional<std::uint64_t> decoderBytes() const { return std::nullopt; }

    // Whether the open left checks of the pixel data to a thread of their own (DecodeLimits::checkLater):
    // until finishCheck(), frameCount() counts the frames found, which a bad code in one of them would cut
    // short, and damage() does not know of such a code.
    virtual bool checkPending() const { return false; }
    // Whether that check is done, so that finishCheck() returns at once.
    virtual bool checkDone() const { return true; }
    // Waits for the check and applies it: frameCount() and damage() are final from then on. The frame count
    // can only drop, and the frames kept compose as they did.
    virtual void finishCheck() {}
    // Another decoder over the same content and index, starting at frame 0, for use on another thread: the
    // file is neither read nor checked again. None where a format does not share its content so.
    virtual std::unique_ptr<AnimationDecoder> twin() const { return nullptr; }

  protected:
    // What composeNext() and resumeAt() do once the call was found in order.
    virtual const Canvas& composeFrame() = 0;
    virtual void resumeFrom(std::uint32_t index, const Canvas& base) = 0;
};

// Past the last frame there is nothing to compose, and a canvas of another size would be drawn on out of its
// bounds: both are a caller's mistake, refused here for every format alike.
inline Result<const Canvas*> AnimationDecoder::composeNext() {
    if (nextIndex() >= frameCount())
        return Failure{ImagingError::BadCallOrder,
                       {},
                       "composed past the last of " + std::to_string(frameCount()) + " frames"};
    return &composeFrame();
}

inline Status AnimationDecoder::resumeAt(std::uint32_t index, const Canvas& base) {
    if (index > frameCount())
        return {ImagingError::BadCallOrder,
                {},
                "resumed at frame " + std::to_string(index + 1) + " of " + std::to_string(frameCount()) +
                    " frames"};
    if (base.width != width() || base.height != height() ||
        base.byteCount() != std::size_t(width()) * std::size_t(height()) * 4)
        return {ImagingError::BadCallOrder,
                {},
                "resumed on a canvas of " + std::to_string(base.width) + " x " + std::to_string(base.height) +
                    " pixels"};
    resumeFrom(index, base);
    return Status::success();
}

// A GIF, an animated PNG, a WebP, an AVIF, a video, or a still image in a format Qt reads, told apart by
// content, read whole (a video: where it is needed, as it goes) and indexed; nothing is composed yet.
Result<std::unique_ptr<AnimationDecoder>> openAnimation(const std::filesystem::path& path,
                                                        const DecodeLimits& limits);
// The same for a copy of a file's content already in memory, held to the same limits.
Result<std::unique_ptr<AnimationDecoder>> openAnimation(std::span<const std::uint8_t> bytes,
                                                        const DecodeLimits& limits);
// Whether openAnimation(path) reads the file where it needs to as it goes, never whole (a video), so that its
// size takes no memory; other files are read whole and held while they are open.
bool readsFileAsItGoes(const std::filesystem::path& path);

} // namespace framesmith::imaging
