#pragma once

#include "Canvas.h"
#include "DecodeLimits.h"
#include "FrameInfo.h"
#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framesmith::imaging {

class AnimationDecoder;

// Composes the frames of one image file in order, each exactly once, holding only the file's bytes and
// the canvases composition needs. The cheapest way through a file: what the command-line split uses.
class FrameStream {
  public:
    static Result<FrameStream> open(const std::filesystem::path& path, const DecodeLimits& limits = {});
    // The same for a file's content already in memory.
    static Result<FrameStream> openBytes(std::vector<std::uint8_t> bytes, const DecodeLimits& limits = {});
    // The frames of a decoder opened already, from its next frame on (Image::twinDecoder()).
    explicit FrameStream(std::unique_ptr<AnimationDecoder> decoder);

    FrameStream(FrameStream&&) noexcept;
    FrameStream& operator=(FrameStream&&) noexcept;
    ~FrameStream();

    int width() const;
    int height() const;
    std::uint32_t frameCount() const;
    FrameInfo frameInfo(std::uint32_t index) const;
    LoopInfo loop() const;
    // Set when the file was not read whole: the frames given are those that arrived.
    std::optional<Damage> damage() const;
    // What the file says that disagrees with what it holds, though every frame was read.
    std::vector<std::string> warnings() const;
    // A video's or an image sequence's codec and frame rate.
    std::optional<StreamFacts> streamFacts() const;

    // Whether the frames are whole pictures decoded from keyframes (a video's, an AVIF's), so that skipTo()
    // can leave out the frames before one: other formats draw each frame over the ones before it.
    bool decodesFromKeyframes() const;
    // The most the decoder holds of its own beside the canvases: nothing for the formats drawn on a canvas,
    // what the decoder says or else the limit it was opened with for the others.
    std::uint64_t decoderBytes(const DecodeLimits& limits) const;

    // The next frame in file order, or nullptr after the last. The canvas stays valid until the next call.
    const Canvas* next();
    // Takes the canvas next() gave, putting spare in its place, where frames are whole pictures; false, and
    // nothing exchanged, where the next frame is drawn over it (AnimationDecoder::exchangeCanvas()).
    bool exchangeCanvas(Canvas& spare);
    // Makes frame index (after the next one, below frameCount()) the next, composing none of the frames
    // between where decodesFromKeyframes(); false, and nothing done, where the frames need them beneath.
    bool skipTo(std::uint32_t index);

  private:
    static Result<FrameStream> from(Result<std::unique_ptr<AnimationDecoder>> decoder);
    std::unique_ptr<AnimationDecoder> decoder_;
};

} // namespace framesmith::imaging
