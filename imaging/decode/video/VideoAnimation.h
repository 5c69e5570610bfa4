#pragma once

#include "AnimationDecoder.h"
#include "DecoderMemory.h"
#include "DemuxerInput.h"
#include "VideoIndex.h"
#include "VideoPicture.h"

#include <memory>
#include <span>
#include <string>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

namespace framesmith::imaging {

// An ISOBMFF file (MP4, MOV: an 'ftyp' box or QuickTime's first atoms) or an EBML one (WebM, Matroska).
bool looksLikeVideo(std::span<const std::uint8_t> bytes);

// The frames of a file's video stream in presentation order, read from the file as they are decoded, each
// converted to RGBA as "ffmpeg -i FILE -pix_fmt rgba" converts it. Frames stream: only the picture being
// converted and what the codec holds are in memory. Audio and other streams are skipped.
class VideoAnimation final : public AnimationDecoder {
  public:
    // Demuxes the whole file once to count and time the frames; nothing is decoded yet.
    static Result<std::unique_ptr<AnimationDecoder>> open(std::shared_ptr<const VideoSource> source,
                                                          const DecodeLimits& limits);
    ~VideoAnimation() override;

    int width() const override { return picture_->shownWidth(); }
    int height() const override { return picture_->shownHeight(); }
    std::uint32_t frameCount() const override { return std::uint32_t(index_.frames.size()); }
    FrameInfo frameInfo(std::uint32_t index) const override { return index_.frames[index]; }
    // A video plays once where a page shows it, unless the page asks for a loop; the file has no say.
    LoopInfo loop() const override { return LoopInfo{std::nullopt, 1}; }
    std::optional<Damage> damage() const override;
    std::optional<StreamFacts> streamFacts() const override;
    std::uint32_t nextIndex() const override { return nextIndex_; }
    const Canvas& nextBase() override { return allocatedCanvas(); }
    bool exchangeCanvas(Canvas& spare) override;
    bool decodesFromKeyframes() const override { return true; }

  private:
    const Canvas& composeFrame() override;
    void resumeFrom(std::uint32_t index, const Canvas& base) override;

    VideoAnimation(std::shared_ptr<const VideoSource> source, const char* demuxer,
                   const DecodeLimits& limits);
    // Finds the video stream and demuxes every packet of it, without decoding.
    Status indexStream(const char* demuxer, const DecodeLimits& limits);
    // A demuxer for the decoder, at the file's start.
    Status openInput();
    Status openDecoder(const DecodeLimits& limits);
    // Takes the picture size from the first frame where the container gives none.
    Status learnPictureSize();
    Status decoderFits(const AVCodecParameters& parameters, int width, int height) const;
    // Pictures are shown turned by orientation: the canvas and every frame take the shown size.
    void showTurned(Orientation orientation);
    // Fills pending_ with the next frame the decoder gives, feeding it packets; false when none is left.
    bool receiveFrame();
    // Makes pending_ the next frame decoded, with its index, unless one waits there already.
    bool holdFrame();
    bool stoppedByTheBudget();
    Canvas& allocatedCanvas();
    std::uint32_t frameShownAt(std::int64_t time);
    bool convertPending();
    void seekBefore(std::uint32_t index);
    // Whether decoding from the keyframe before frame index skips packets the decoder has not been fed.
    bool keyframeAhead(std::uint32_t index) const;

    std::shared_ptr<const VideoSource> source_; // both demuxers read it
    const char* demuxer_;                       // FFmpeg's name of it: "mov" or "matroska"
    int stream_ = -1;
    DecodeLimits limits_;
    std::unique_ptr<DemuxerInput> input_; // the demuxer that feeds the decoder
    VideoIndex index_;
    std::string codecName_;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* pending_ =
        nullptr; // decoded, not yet converted: a frame later than the one asked for waits here
    bool pendingValid_ = false;
    std::uint32_t pendingIndex_ = 0; // the frame pending_ is
    bool inputEnded_ = false;
    std::int64_t fedUntil_ = INT64_MIN; // the decoding time of the last packet fed to the decoder
    std::int64_t lastTime_ =
        INT64_MIN; // the time of the frame decoded last, and how many before it shared it
    std::uint32_t repeats_ = 0;
    std::unique_ptr<VideoPicture> picture_; // the stream's pictures as shown
    Canvas canvas_;
    std::uint32_t nextIndex_ = 0;
    DecoderMemory memory_; // every decoder's pictures, counted against limits_.maxDecoderBytes
    std::optional<std::uint32_t> stopsAt_;        // the frame a picture past the budget ended the stream at
    std::optional<std::uint32_t> firstUndecoded_; // the first frame composed that did not decode
};

} // namespace framesmith::imaging
