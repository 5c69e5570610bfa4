#include "AvifAnimation.h"

#include "AvifLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace framesmith::imaging {

namespace {

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
           bytes[3];
}

bool isAvifBrand(const std::uint8_t* brand) {
    return std::memcmp(brand, "avif", 4) == 0 || std::memcmp(brand, "avis", 4) == 0;
}

std::string findingOf(const char* step, avifResult result, const avifDecoder& decoder) {
    std::string finding = std::string(step) + ": " + libavif().avifResultToString(result);
    if (decoder.diag.error[0] != '\0')
        finding += std::string(" (") + decoder.diag.error + ")";
    return finding;
}

// A frame that ends early is data that did not arrive; anything else the codec refuses is bad data.
Damage::Cause causeOf(avifResult result) {
    return result == AVIF_RESULT_TRUNCATED_DATA || result == AVIF_RESULT_NO_CONTENT ? Damage::Cause::DataEnds
                                                                                    : Damage::Cause::BadData;
}

} // namespace

bool looksLikeAvif(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 16 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0)
        return false;
    const std::size_t boxEnd = std::min<std::size_t>(bigEndian32(bytes.data()), bytes.size());
    if (isAvifBrand(bytes.data() + 8))
        return true;
    // The compatible brands follow the major brand and its minor version.
    for (std::size_t brand = 16; brand + 4 <= boxEnd; brand += 4)
        if (isAvifBrand(bytes.data() + brand))
            return true;
    return false;
}

void AvifAnimation::DecoderDeleter::operator()(avifDecoder* decoder) const {
    libavif().avifDecoderDestroy(decoder);
}

AvifAnimation::AvifAnimation(FileContent bytes, avifDecoder* decoder)
    : bytes_(std::move(bytes)), decoder_(decoder) {
    input_.read = &AvifAnimation::read;
    input_.persistent = AVIF_TRUE;
    input_.data = this;
}

avifResult AvifAnimation::read(avifIO* io, std::uint32_t flags, std::uint64_t offset, std::size_t size,
                               avifROData* out) {
    const FileContent& bytes = static_cast<AvifAnimation*>(io->data)->bytes_;
    if (flags != 0 || offset > bytes.size())
        return AVIF_RESULT_IO_ERROR;
    out->data = bytes.data() + offset;
    out->size = std::min<std::uint64_t>(size, bytes.size() - offset);
    return AVIF_RESULT_OK;
}

Result<std::unique_ptr<AnimationDecoder>> AvifAnimation::open(FileContent bytes, const DecodeLimits& limits) {
    avifDecoder* const created = libavif().avifDecoderCreate();
    if (!created)
        return Failure{ImagingError::OutOfMemory, {}};
    std::unique_ptr<AvifAnimation> animation(new AvifAnimation(std::move(bytes), created));
    avifDecoder& decoder = *animation->decoder_;
    // Browsers read files that older encoders wrote slightly wrong (no 'pixi', no alpha 'ispe').
    decoder.strictFlags = AVIF_STRICT_DISABLED;
    decoder.ignoreExif = AVIF_TRUE;
    decoder.ignoreXMP = AVIF_TRUE;
    // One thread, as for videos: the split's workers keep the cores busy encoding.
    decoder.maxThreads = 1;
    libavif().avifDecoderSetIO(&decoder, &animation->input_);
    if (const avifResult parsed = libavif().avifDecoderParse(&decoder); parsed != AVIF_RESULT_OK)
        return Failure{
            ImagingError::NotDecodable, {}, findingOf("libavif cannot parse the file", parsed, decoder)};
    const std::uint32_t width = decoder.image->width;
    const std::uint32_t height = decoder.image->height;
    if (width == 0 || height == 0 || width > INT32_MAX / 4 || height > INT32_MAX / 4)
        return Failure{ImagingError::NotDecodable, {}, "an empty or impossible canvas"};
    if (std::uint64_t(width) * height > limits.maxCanvasPixels)
        return Failure{ImagingError::TooLarge, {}};
    // dav1d refuses a frame larger than the file said, before it allocates it.
    decoder.imageSizeLimit =
        std::uint32_t(std::min<std::uint64_t>(std::uint64_t(width) * height, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
    if (const Status indexed = animation->indexFrames(limits); !indexed)
        return indexed;
    animation->canvas_ = Canvas(int(width), int(height));
    return std::unique_ptr<AnimationDecoder>(std::move(animation));
}

Status AvifAnimation::indexFrames(const DecodeLimits& limits) {
    avifDecoder& decoder = *decoder_;
    const std::uint32_t stored = std::uint32_t(std::max(decoder.imageCount, 0));
    const std::uint32_t count = std::min(stored, limits.maxFrameCount);
    const std::uint64_t canvasPixels = std::uint64_t(decoder.image->width) * decoder.image->height;
    // The work bound holds before the frames are decoded to check them.
    if (count * canvasPixels > limits.maxTotalPixels)
        return Failure{ImagingError::TooLarge, {}};
    const std::uint32_t width = decoder.image->width;
    const std::uint32_t height = decoder.image->height;
    // The codec is made again, with the size limit set after parsing.
    if (const avifResult reset = libavif().avifDecoderReset(&decoder); reset != AVIF_RESULT_OK)
        return Failure{ImagingError::NotDecodable, {}, findingOf("libavif", reset, decoder)};
    for (std::uint32_t index = 0; index < count; ++index) {
        const avifResult decoded = libavif().avifDecoderNextImage(&decoder);
        if (decoded != AVIF_RESULT_OK || decoder.image->width != width || decoder.image->height != height) {
            damage_ =
                Damage{decoded == AVIF_RESULT_OK ? Damage::Cause::BadData : causeOf(decoded), index + 1};
            break;
        }
        avifImageTiming timing{};
        FrameInfo frame{0, 0, int(width), int(height)};
        frame.blend = Blend::Source;
        if (libavif().avifDecoderNthImageTiming(&decoder, index, &timing) == AVIF_RESULT_OK)
            setDelay(frame, timing.durationInTimescales, timing.timescale);
        frames_.push_back(frame);
    }
    if (frames_.empty())
        return Failure{ImagingError::NotDecodable, {}, "no frame decodes: " + damage_->message()};
    // The next frame is decoded again from the sequence's start.
    libavif().avifDecoderReset(&decoder);
    return Status::success();
}

std::optional<StreamFacts> AvifAnimation::streamFacts() const {
    double seconds = 0;
    for (const FrameInfo& frame : frames_)
        seconds += frame.delaySeconds();
    return StreamFacts{"av1", frames_.size() > 1 && seconds > 0 ? double(frames_.size()) / seconds : 0.0};
}

const Canvas& AvifAnimation::composeNext() {
    // Every kept frame decoded when the file was opened; should one fail now, it is transparent, as a video's
    // frame that does not decode.
    if (!decodeFrame(nextIndex_) || !convertFrame())
        std::fill(canvas_.rgba.begin(), canvas_.rgba.end(), std::uint8_t(0));
    ++nextIndex_;
    return canvas_;
}

bool AvifAnimation::decodeFrame(std::uint32_t index) {
    avifDecoder& decoder = *decoder_;
    // After a reset imageIndex is -1, so the first frame follows it too.
    if (decoder.imageIndex + 1 == int(index))
        return libavif().avifDecoderNextImage(&decoder) == AVIF_RESULT_OK;
    return libavif().avifDecoderNthImage(&decoder, index) == AVIF_RESULT_OK;
}

bool AvifAnimation::convertFrame() {
    avifRGBImage rgb;
    libavif().avifRGBImageSetDefaults(&rgb, decoder_->image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.alphaPremultiplied = AVIF_FALSE;
    rgb.pixels = canvas_.rgba.data();
    rgb.rowBytes = std::uint32_t(canvas_.width) * 4;
    return libavif().avifImageYUVToRGB(decoder_->image, &rgb) == AVIF_RESULT_OK;
}

void AvifAnimation::resumeAt(std::uint32_t index, const Canvas&) {
    // Frames are whole pictures: the canvas they were to be drawn on does not matter.
    nextIndex_ = index;
}

} // namespace framesmith::imaging
