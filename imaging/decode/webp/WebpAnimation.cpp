#include "WebpAnimation.h"

#include "BackgroundCheck.h"
#include "ByteOrder.h"
#include "WorkerPool.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace framesmith::imaging {

namespace {

struct DemuxerDeleter {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;

// Releases what WebPDemuxGetFrame() holds, however the loop over frames ends.
class FrameIterator {
  public:
    FrameIterator() = default;
    ~FrameIterator() { WebPDemuxReleaseIterator(&iterator_); }
    FrameIterator(const FrameIterator&) = delete;
    FrameIterator& operator=(const FrameIterator&) = delete;
    WebPIterator* operator->() { return &iterator_; }
    WebPIterator* get() { return &iterator_; }

  private:
    WebPIterator iterator_{};
};

FrameInfo infoOf(const WebPIterator& frame) {
    return FrameInfo{frame.x_offset,
                     frame.y_offset,
                     frame.width,
                     frame.height,
                     std::uint32_t(frame.duration),
                     1000,
                     frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND ? Disposal::ClearToTransparent
                                                                         : Disposal::Keep,
                     frame.blend_method == WEBP_MUX_BLEND ? Blend::Over : Blend::Source};
}

bool insideCanvas(const WebPIterator& frame, int width, int height) {
    return frame.width > 0 && frame.height > 0 && frame.x_offset >= 0 && frame.y_offset >= 0 &&
           std::int64_t(frame.x_offset) + frame.width <= width &&
           std::int64_t(frame.y_offset) + frame.height <= height;
}

// An animated WebP plays loop_count times, 0 meaning forever; a still one has no such field.
LoopInfo loopFrom(const WebPDemuxer* demuxer) {
    if (!(WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG))
        return LoopInfo{};
    const std::uint32_t count = WebPDemuxGetI(demuxer, WEBP_FF_LOOP_COUNT);
    return LoopInfo{count, count};
}

// The canvas VP8X declares, read before the demuxer: libwebp's refuses a canvas past its own limit as a
// malformed file, where it is only too large, as an APNG's or a GIF's would be.
std::optional<std::uint64_t> extendedCanvasPixels(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t extendedHeaderEnd = 12 + 8 + 10;
    if (bytes.size() < extendedHeaderEnd || std::memcmp(bytes.data() + 12, "VP8X", 4) != 0)
        return std::nullopt;
    const std::uint64_t width = std::uint64_t(littleEndian24(bytes.data() + 24)) + 1;
    const std::uint64_t height = std::uint64_t(littleEndian24(bytes.data() + 27)) + 1;
    return width * height;
}

// Whether the chunks after the RIFF header end where the file does (the last one's padding byte may be
// missing): a RIFF size larger than the file then only overstates it, and nothing was cut off.
bool chunksEndWithFile(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t chunkHeaderSize = 8;
    std::size_t offset = 12;
    while (bytes.size() - offset >= chunkHeaderSize) {
        const std::uint64_t size = littleEndian32(bytes.data() + offset + 4);
        const std::uint64_t end = std::uint64_t(offset) + chunkHeaderSize + size;
        if (end > bytes.size())
            return false;
        offset = std::size_t(std::min<std::uint64_t>(end + (size & 1), bytes.size()));
    }
    return offset == bytes.size();
}

// Decodes frame (its ALPH and VP8, or VP8L, at offset in file) into target, rows rowBytes apart, which may be
// wider than the frame: libwebp writes only the frame's own bytes of each row.
bool decodesInto(const FileContent& file, std::size_t offset, std::size_t size, const FrameInfo& info,
                 std::uint8_t* target, std::size_t rowBytes) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = target;
    config.output.u.RGBA.stride = int(rowBytes);
    config.output.u.RGBA.size = rowBytes * std::size_t(info.height - 1) + std::size_t(info.width) * 4;
    const VP8StatusCode status = WebPDecode(file.data() + offset, size, &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK && config.input.width == info.width && config.input.height == info.height;
}

} // namespace

bool looksLikeWebp(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

WebpAnimation::WebpAnimation(FileContent bytes, int width, int height)
    : bytes_(std::make_shared<const FileContent>(std::move(bytes))), width_(width), height_(height),
      composer_(width, height) {}

WebpAnimation::~WebpAnimation() = default;

Result<std::unique_ptr<AnimationDecoder>> WebpAnimation::open(FileContent bytes, const DecodeLimits& limits) {
    if (const std::optional<std::uint64_t> pixels = extendedCanvasPixels(bytes);
        pixels && *pixels > limits.maxCanvasPixels)
        return Failure{ImagingError::TooLarge, {}};
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    // Partial parsing keeps the frames of a file cut off partway; the state tells whether it was.
    const Demuxer demuxer(WebPDemuxPartial(&data, &state));
    if (!demuxer || state < WEBP_DEMUX_PARSED_HEADER)
        return Failure{ImagingError::NotDecodable, {}, "libwebp's demuxer cannot parse the RIFF header"};
    const int width = int(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH));
    const int height = int(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
    if (width <= 0 || height <= 0)
        return Failure{ImagingError::NotDecodable, {}, "an empty canvas"};
    if (std::uint64_t(width) * std::uint64_t(height) > limits.maxCanvasPixels)
        return Failure{ImagingError::TooLarge, {}};
    const std::uint32_t stored = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
    std::unique_ptr<WebpAnimation> animation(new WebpAnimation(std::move(bytes), width, height));
    animation->loop_ = loopFrom(demuxer.get());
    const std::uint8_t* const file = animation->bytes_->data();
    for (std::uint32_t number = 1; number <= stored && animation->frames_.size() < limits.maxFrameCount;
         ++number) {
        // The work bound holds before a frame is decoded to check it, not only once the index is made.
        if (std::uint64_t(number) * std::uint64_t(width) * std::uint64_t(height) > limits.maxTotalPixels)
            return Failure{ImagingError::TooLarge, {}};
        FrameIterator frame;
        if (!WebPDemuxGetFrame(demuxer.get(), int(number), frame.get()) || !frame->complete) {
            animation->damage_ = Damage{Damage::Cause::DataEnds, number};
            break;
        }
        if (!insideCanvas(*frame.get(), width, height)) {
            animation->damage_ = Damage{Damage::Cause::BadData, number};
            break;
        }
        animation->frames_.push_back(FrameRecord{
            infoOf(*frame.get()), std::size_t(frame->fragment.bytes - file), frame->fragment.size});
    }
    animation->checkFrames(limits);
    // A file cut off between frames ends in a frame that did not arrive; one whose chunks are all whole only
    // declares more bytes than it holds, which browsers pass over.
    const bool allRead = state == WEBP_DEMUX_DONE || animation->frames_.size() == limits.maxFrameCount;
    if (!animation->damage_ && !allRead) {
        const std::span<const std::uint8_t> content(file, animation->bytes_->size());
        if (chunksEndWithFile(content))
            animation->warnings_.push_back("the RIFF header declares " +
                                           std::to_string(std::uint64_t(littleEndian32(file + 4)) + 8) +
                                           " bytes, the file holds " + std::to_string(content.size()));
        else
            animation->damage_ =
                Damage{Damage::Cause::DataEnds, std::uint32_t(animation->frames_.size()) + 1};
    }
    if (animation->frames_.empty())
        return Failure{ImagingError::NotDecodable, {}, "no frame arrived whole and decodes"};
    return std::unique_ptr<AnimationDecoder>(std::move(animation));
}

// Each frame from first on decoded once to check it; the index of the first that does not decode. Where
// the pool has workers they share the frames, each with a frame's pixels of its own, as many at once as keep
// those within a bound: 200 frames of 720p took 470 ms on one thread.
std::optional<std::uint32_t> WebpAnimation::firstUndecodableFrame(const FileContent& file,
                                                                  const std::vector<FrameRecord>& frames,
                                                                  std::size_t first, WorkerPool* pool,
                                                                  const std::atomic<bool>* stop) {
    constexpr std::size_t mostCheckingBytes = std::size_t(64) << 20;
    std::size_t largestFrameBytes = 1;
    for (const FrameRecord& frame : frames)
        largestFrameBytes =
            std::max(largestFrameBytes, std::size_t(frame.info.width) * frame.info.height * 4);
    const std::size_t checkers =
        pool ? std::clamp<std::size_t>(mostCheckingBytes / largestFrameBytes, 1, pool->threadCount()) : 1;
    std::atomic<std::uint32_t> firstBad{std::uint32_t(frames.size())};
    const auto check = [&](std::size_t start) {
        std::vector<std::uint8_t> pixels;
        for (std::size_t index = start; index < frames.size() && index < firstBad; index += checkers) {
            if (stop && *stop)
                return;
            const FrameRecord& frame = frames[index];
            pixels.resize(std::size_t(frame.info.width) * std::size_t(frame.info.height) * 4);
            if (decodesInto(file, frame.offset, frame.size, frame.info, pixels.data(),
                            std::size_t(frame.info.width) * 4))
                continue;
            for (std::uint32_t bad = firstBad; index < bad && !firstBad.compare_exchange_weak(bad, index);)
                ;
            return;
        }
    };
    if (checkers == 1) {
        check(first);
    } else {
        TaskGroup checks;
        for (std::size_t start = first; start < first + checkers; ++start)
            pool->submit(checks, [&check, start] { check(start); });
        pool->wait(checks);
    }
    if (firstBad == frames.size())
        return std::nullopt;
    return firstBad.load();
}

// The first frame that does not decode ends the file there, before whatever ended the index. Opened for a
// window (checkLater) with workers, only the first frame is checked now, the others beside browsing.
void WebpAnimation::checkFrames(const DecodeLimits& limits) {
    const bool later = limits.checkLater && limits.pool && frames_.size() > 1;
    const std::vector<FrameRecord> first(frames_.begin(),
                                         frames_.begin() + std::min<std::size_t>(frames_.size(), 1));
    const std::optional<std::uint32_t> bad =
        firstUndecodableFrame(*bytes_, later ? first : frames_, 0, limits.pool, nullptr);
    if (bad)
        cutAt(*bad);
    else if (later)
        // The frames after the first decoded to check them while the window shows the first: a WebP opens at
        // once however many frames it has.
        check_ = std::make_shared<FramesCheck>(
            [bytes = bytes_, frames = frames_, pool = limits.pool](const std::atomic<bool>& stop) {
                return firstUndecodableFrame(*bytes, frames, 1, pool, &stop);
            });
}

void WebpAnimation::cutAt(std::uint32_t bad) {
    frames_.resize(bad);
    damage_ = Damage{Damage::Cause::BadData, bad + 1};
}

bool WebpAnimation::checkDone() const {
    return !check_ || check_->done();
}

void WebpAnimation::finishCheck() {
    if (!check_)
        return;
    if (const std::optional<std::uint32_t> bad = check_->outcome())
        cutAt(*bad);
    check_.reset();
}

bool WebpAnimation::decodeFrame(const FrameRecord& frame) {
    const FrameInfo& info = frame.info;
    pixels_.resize(std::size_t(info.width) * std::size_t(info.height) * 4);
    return decodeFrameInto(frame, pixels_.data(), std::size_t(info.width) * 4);
}

bool WebpAnimation::decodeFrameInto(const FrameRecord& frame, std::uint8_t* target,
                                    std::size_t rowBytes) const {
    return decodesInto(*bytes_, frame.offset, frame.size, frame.info, target, rowBytes);
}

// A frame that replaces what lies under it is decoded straight onto the canvas: held whole beside it, a
// frame as large as a giant canvas took a canvas's memory more. One that blends needs what lies under it
// while it is drawn, so it is decoded apart first.
const Canvas& WebpAnimation::composeFrame() {
    const FrameRecord& frame = frames_[nextIndex_++];
    if (frame.info.blend == Blend::Source) {
        composer_.beginFrame(frame.info);
        // Every kept frame decoded when the file was opened; should one fail now (out of memory), what
        // libwebp wrote of it stays.
        static_cast<void>(decodeFrameInto(frame, composer_.frameOnCanvas(), composer_.canvasRowBytes()));
        return composer_.frame();
    }
    // Should the frame fail now, it shows the canvas.
    const int drawnRows = decodeFrame(frame) ? frame.info.height : 0;
    return composer_.compose(frame.info, pixels_.data(), drawnRows);
}

void WebpAnimation::resumeFrom(std::uint32_t index, const Canvas& base) {
    composer_.resumeFrom(base);
    nextIndex_ = index;
}

} // namespace framesmith::imaging
