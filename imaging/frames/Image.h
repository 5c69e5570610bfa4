#pragma once

#include "Canvas.h"
#include "DecodeLimits.h"
#include "FrameInfo.h"
#include "Guid.h"
#include "ImageEncoders.h"
#include "ImagingError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QRect;

namespace framesmith::imaging {

class AnimationDecoder;
class RandomAccessFrames;

// The image object the windows work on: a decoded image with an active frame, or no image at all.
// Every operation on an object without an image yields 0 or does nothing, as callers rely on.
class Image {
  public:
    Image(); // holds no image
    // Never throws: a file that cannot be read or decoded gives an object with no image and loadError() set.
    static Image load(const std::filesystem::path& path, const DecodeLimits& limits = {});
    // The same for a file's content already in memory.
    static Image loadBytes(std::vector<std::uint8_t> bytes, const DecodeLimits& limits = {});

    // Another image of the same file for another thread, sharing what this one's open read and checked, with
    // frame 0 active but not composed yet; no image where the format does not share
    // (AnimationDecoder::twin()).
    Image twin() const;
    // The same as a decoder alone, for a stream through the frames (FrameStream); none where twin() gives
    // no image.
    std::unique_ptr<AnimationDecoder> twinDecoder() const;

    Image(Image&&) noexcept;
    Image& operator=(Image&&) noexcept;
    ~Image();

    bool hasImage() const;
    // Why the last load gave no image (ImagingError::None when it gave one or nothing was loaded).
    const Failure& loadFailure() const;

    std::uint32_t frameDimensionsCount() const;
    std::vector<Guid> frameDimensionsList() const;
    // Frames along dimension; 0 for an unknown dimension or no image.
    std::uint32_t frameCount(const Guid& dimension) const;
    // Makes frame index active; an unknown dimension or an index out of range leaves the active frame. When
    // memory runs out the frame cannot be composed: the Status says so, and no frame is active until the next
    // selection succeeds.
    Status selectActiveFrame(const Guid& dimension, std::uint32_t index);
    // As selectActiveFrame, but the frame is composed only when first needed (activeFrame, save, draw): a
    // window can follow the user through the frames without its thread waiting for each one to be composed.
    Status deferActiveFrame(const Guid& dimension, std::uint32_t index);
    // As selectActiveFrame, for a look at the frame that will not come back to it soon (a thumbnail): the
    // frame is not kept among those composed last, and stays active only until the next selection.
    Status selectActiveFrameInPassing(const Guid& dimension, std::uint32_t index);
    std::uint32_t activeFrameIndex() const;
    // Frame index (below the frame count) as the file describes it; a default FrameInfo without an image.
    FrameInfo frameInfo(std::uint32_t index) const;
    LoopInfo loop() const;
    // Set when the file was not read whole: the frames it has are those that arrived.
    std::optional<Damage> damage() const;
    // Where the file disagrees with itself, though every frame was read (see AnimationDecoder::warnings()).
    std::vector<std::string> warnings() const;

    // The check an open left for later (DecodeLimits::checkLater): whether it is still to be applied, and
    // whether it is done. finishCheck() applies it, waiting for it if need be, and tells whether it found a
    // bad code (fewer frames, damage); a frame made active past the new count leaves no frame active.
    bool checkPending() const;
    bool checkDone() const;
    bool finishCheck();

    std::uint32_t width() const;
    std::uint32_t height() const;

    // The active frame, composed now if its selection was deferred; nullptr without an image or when memory
    // ran out composing it.
    const Canvas* activeFrame() const;

    // Writes the active frame in encoder's format (a row of imageEncoders()), replacing any file of that
    // name; ImagingError::NoEncoder when encoder is null, as the window's lookup gives when it found none.
    Status save(const std::filesystem::path& path, const ImageEncoder* encoder) const;

    // Draws the active frame scaled into target; nothing without an image.
    void draw(QPainter& painter, const QRect& target) const;

  private:
    template <class Source> static Image open(Source&& source, const DecodeLimits& limits);
    Status select(const Guid& dimension, std::uint32_t index,
                  Result<const Canvas*> (RandomAccessFrames::*compose)(std::uint32_t));
    // Composes frame 0 only when composeFirst: a twin's thread composes what it is asked for.
    static Image fromDecoder(std::unique_ptr<AnimationDecoder> decoder, const DecodeLimits& limits,
                             bool composeFirst);
    Result<std::vector<std::uint8_t>> encodeActiveFrame(const ImageEncoder& encoder) const;

    std::unique_ptr<RandomAccessFrames> frames_;
    // Owned by frames_, which keeps it until the next selection; composed on first use while activePending_.
    mutable const Canvas* active_ = nullptr;
    mutable bool activePending_ = false;
    std::uint32_t activeIndex_ = 0;
    Failure loadFailure_;
    DecodeLimits limits_; // those the file was opened with, for a twin
};

} // namespace framesmith::imaging
