#include "AvifAnimation.h"

#include "AvifBoxes.h"
#include "AvifLibrary.h"
#include "ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace framesmith::imaging {

namespace {

bool isAvifBrand(const std::uint8_t* brand) {
    return std::memcmp(brand, "avif", 4) == 0 || std::memcmp(brand, "avis", 4) == 0;
}

std::string findingOf(const char* step, avifResult result, const avifDecoder& decoder) {
    std::string finding = std::string(step) + ": " + libavif().avifResultToString(result);
    if (decoder.diag.error[0] != '\0')
        finding += std::string(" (") + decoder.diag.error + ")";
    return finding;
}

std::uint64_t roundUp(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
}

// What libavif and dav1d hold for the pictures of a stream of frameCount frames. dav1d pads a picture's
// sides to multiples of 128 and stores a sample above 8 bits in two bytes; the alpha plane is a picture of
// a second dav1d of its own. A still is one picture; a sequence keeps up to 8 reference pictures while it
// decodes the next. libavif lends dav1d's pictures but for a grid, which it puts together in one of its own.
// dav1d's buffers beside its pictures come to a sixteenth of one. Measured on 5000 x 5000 at 12 bits in
// 4:4:4: 158 MiB for a still and 1214 MiB for 8 frames, against 159 and 1359 reckoned.
std::uint64_t pictureBytes(const avifDecoder& decoder, std::uint32_t frameCount, bool grid) {
    const avifImage& image = *decoder.image;
    const std::uint64_t sampleBytes = image.depth > 8 ? 2 : 1;
    const std::uint64_t luma = roundUp(image.width, 128) * roundUp(image.height, 128) * sampleBytes;
    const std::uint64_t chroma = image.yuvFormat == AVIF_PIXEL_FORMAT_YUV444   ? 2 * luma
                                 : image.yuvFormat == AVIF_PIXEL_FORMAT_YUV422 ? luma
                                 : image.yuvFormat == AVIF_PIXEL_FORMAT_YUV420 ? luma / 2
                                                                               : 0;
    const std::uint64_t picture = luma + chroma + (decoder.alphaPresent ? luma : 0);
    const std::uint64_t decoding = frameCount > 1 ? std::min<std::uint64_t>(frameCount, 8) + 1 : 1;
    return picture * (decoding + (grid ? 1 : 0)) + picture / 16;
}

// 'irot' then 'imir', where the file has them; 'clap' and 'pasp' are not applied: the picture is shown whole.
Orientation orientationOf(const avifImage& image) {
    const bool rotated = (image.transformFlags & AVIF_TRANSFORM_IROT) != 0;
    const bool mirrored = (image.transformFlags & AVIF_TRANSFORM_IMIR) != 0;
    return Orientation::fromRotationAndMirror(rotated ? image.irot.angle : 0, mirrored, image.imir.mode);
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
    // Browsers read files that older encoders wrote slightly wrong (no 'pixi', no alpha 'ispe').
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    // One thread, as for videos: the split's workers keep the cores busy encoding.
    decoder->maxThreads = 1;
    libavif().avifDecoderSetIO(decoder, &input_);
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
    if (const avifResult parsed = libavif().avifDecoderParse(&decoder); parsed != AVIF_RESULT_OK)
        return Failure{
            ImagingError::NotDecodable, {}, findingOf("libavif cannot parse the file", parsed, decoder)};
    const std::uint32_t width = decoder.image->width;
    const std::uint32_t height = decoder.image->height;
    if (width == 0 || height == 0 || width > INT32_MAX / 4 || height > INT32_MAX / 4)
        return Failure{ImagingError::NotDecodable, {}, "an empty or impossible canvas"};
    animation->storedWidth_ = int(width);
    animation->storedHeight_ = int(height);
    animation->orientation_ = orientationOf(*decoder.image);
    animation->gridItem_ = holdsGridItem(animation->bytes_);
    if (const Status withinLimits = animation->checkLimits(limits); !withinLimits)
        return withinLimits;
    // dav1d refuses a frame larger than the file said, before it allocates it. The codec is made again
    // with that limit, which parsing made without.
    decoder.imageSizeLimit = width * height;
    if (const avifResult reset = libavif().avifDecoderReset(&decoder); reset != AVIF_RESULT_OK)
        return Failure{ImagingError::NotDecodable, {}, findingOf("libavif", reset, decoder)};
    if (const Status indexed = animation->indexFrames(limits); !indexed)
        return indexed;
    return std::unique_ptr<AnimationDecoder>(std::move(animation));
}

// Frames past the limit are left out.
std::uint32_t AvifAnimation::framesWithin(const DecodeLimits& limits) const {
    return std::min(std::uint32_t(std::max(decoder_->imageCount, 0)), limits.maxFrameCount);
}

// Everything here is known from the container: the limits hold before a frame is decoded.
Status AvifAnimation::checkLimits(const DecodeLimits& limits) {
    const std::uint64_t canvasPixels = std::uint64_t(storedWidth_) * std::uint64_t(storedHeight_);
    const std::uint32_t count = framesWithin(limits);
    if (canvasPixels > std::min<std::uint64_t>(limits.maxCanvasPixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT) ||
        count * canvasPixels > limits.maxTotalPixels)
        return Failure{ImagingError::TooLarge, {}};
    decoderBytes_ =
        pictureBytes(*decoder_, count, gridItem_) + (orientation_.isIdentity() ? 0 : canvasPixels * 4);
    if (decoderBytes_ > limits.maxDecoderBytes)
        return Failure{ImagingError::TooLarge,
                       {},
                       "libavif and dav1d would hold " + std::to_string(decoderBytes_ >> 20) +
                           " MiB of pictures"};
    return Status::success();
}

Status AvifAnimation::indexFrames(const DecodeLimits& limits) {
    const std::uint32_t count = framesWithin(limits);
    findKeyframes(count);
    const std::uint32_t arrived = arrivedFrames(count);
    if (arrived < count)
        damage_ = Damage{Damage::Cause::DataEnds, arrived + 1};
    if (arrived == 0)
        return Failure{ImagingError::NotDecodable, {}, "no frame arrived: " + damage_->message()};
    const std::optional<TrackTiming> track = trackTiming(arrived);
    for (std::uint32_t index = 0; index < arrived; ++index) {
        FrameInfo frame{0, 0, width(), height()};
        frame.blend = Blend::Source;
        avifImageTiming timing{};
        if (track)
            setDelay(frame, track->durations[index], track->timescale);
        else if (libavif().avifDecoderNthImageTiming(decoder_.get(), index, &timing) == AVIF_RESULT_OK)
            setDelay(frame, timing.durationInTimescales, timing.timescale);
        frames_.push_back(frame);
    }
    return Status::success();
}

// libavif gives a frame's duration after summing the durations of the frames before it: a sequence's are
// read from its boxes once instead, where they agree with libavif's for the first frames.
std::optional<TrackTiming> AvifAnimation::trackTiming(std::uint32_t count) const {
    std::optional<TrackTiming> track = readTrackTiming(bytes_, count);
    for (std::uint32_t index = 0; track && index < std::min(count, 8u); ++index) {
        avifImageTiming timing{};
        if (libavif().avifDecoderNthImageTiming(decoder_.get(), index, &timing) != AVIF_RESULT_OK ||
            timing.timescale != track->timescale || timing.durationInTimescales != track->durations[index])
            track.reset();
    }
    return track;
}

// Frame 0 starts a run even where the file marks no keyframe: libavif decodes from it then.
void AvifAnimation::findKeyframes(std::uint32_t count) {
    keyframes_.push_back(0);
    for (std::uint32_t index = 1; index < count; ++index)
        if (libavif().avifDecoderIsKeyframe(decoder_.get(), index))
            keyframes_.push_back(index);
}

// The frames before the first one whose bytes are not all in the file. A frame needs the samples from its
// keyframe to itself, so within a run from one keyframe to the next the bytes needed only grow: the last
// frame of a run tells whether the whole run arrived, and halving finds the first frame short in a run
// that did not. One look a run, not one a frame: libavif walks the run again for each.
std::uint32_t AvifAnimation::arrivedFrames(std::uint32_t count) const {
    for (std::size_t run = 0; run < keyframes_.size(); ++run) {
        std::uint32_t first = keyframes_[run];
        std::uint32_t last = (run + 1 < keyframes_.size() ? keyframes_[run + 1] : count) - 1;
        if (arrived(last))
            continue;
        while (first < last) {
            const std::uint32_t middle = first + (last - first) / 2;
            if (arrived(middle))
                first = middle + 1;
            else
                last = middle;
        }
        return first;
    }
    return count;
}

bool AvifAnimation::arrived(std::uint32_t index) const {
    avifExtent extent{};
    if (libavif().avifDecoderNthImageMaxExtent(decoder_.get(), index, &extent) != AVIF_RESULT_OK)
        return false;
    // No extent: the frame's bytes were read with the container ('idat').
    return extent.size == 0 ||
           (extent.offset <= bytes_.size() && extent.size <= bytes_.size() - extent.offset);
}

std::uint32_t AvifAnimation::keyframeBefore(std::uint32_t index) const {
    return *(std::upper_bound(keyframes_.begin(), keyframes_.end(), index) - 1);
}

bool AvifAnimation::knownToFail(std::uint32_t index) const {
    const auto failure = failures_.find(keyframeBefore(index));
    return failure != failures_.end() && failure->second <= index;
}

std::optional<Damage> AvifAnimation::damage() const {
    if (!damage_ && firstUndecoded_)
        return Damage{Damage::Cause::BadData, *firstUndecoded_ + 1};
    return damage_;
}

std::optional<StreamFacts> AvifAnimation::streamFacts() const {
    double seconds = 0;
    for (const FrameInfo& frame : frames_)
        seconds += frame.delaySeconds();
    StreamFacts facts;
    facts.codec = "av1";
    facts.framesPerSecond = frames_.size() > 1 && seconds > 0 ? double(frames_.size()) / seconds : 0.0;
    facts.orientation = orientation_;
    return facts;
}

const Canvas& AvifAnimation::composeFrame() {
    // A frame that does not decode, or decodes to another size than the file's, is transparent, as a
    // video's frame that does not decode.
    Canvas& target = canvas();
    if (!decodeFrame(nextIndex_) || !convertFrame()) {
        std::fill(target.rgba.begin(), target.rgba.end(), std::uint8_t(0));
        firstUndecoded_ = std::min(firstUndecoded_.value_or(nextIndex_), nextIndex_);
    }
    ++nextIndex_;
    return target;
}

// A canvas taken in exchange may be empty or have held a frame of another size.
Canvas& AvifAnimation::canvas() {
    canvas_.reshape(width(), height());
    return canvas_;
}

// Every frame is converted whole, or cleared where it did not decode: nothing of the canvas before shows.
bool AvifAnimation::exchangeCanvas(Canvas& spare) {
    std::swap(canvas_, spare);
    return true;
}

// libavif goes on from the frame it decoded last where it can, and from the keyframe before otherwise. A
// frame it fails on fails every later frame of its run, which is not asked for again: the codec is left
// where it stopped, and decoding on from there need not give what decoding from the keyframe gives.
bool AvifAnimation::decodeFrame(std::uint32_t index) {
    if (knownToFail(index))
        return false;
    avifDecoder& decoder = *decoder_;
    if (libavif().avifDecoderNthImage(&decoder, index) == AVIF_RESULT_OK)
        return hasStoredSize(*decoder.image);
    // libavif counts only the frames it decoded whole.
    const std::uint32_t failed = std::uint32_t(decoder.imageIndex + 1);
    const auto failure = failures_.try_emplace(keyframeBefore(failed), failed).first;
    failure->second = std::min(failure->second, failed);
    return false;
}

// libavif 0.11 scales a frame of another size than the file says to that size: its planes are then its
// own, where otherwise it lends dav1d's (a grid's it always puts together in planes of its own).
bool AvifAnimation::hasStoredSize(const avifImage& image) const {
    if (image.width != std::uint32_t(storedWidth_) || image.height != std::uint32_t(storedHeight_))
        return false;
    return gridItem_ || (!image.imageOwnsYUVPlanes && !image.imageOwnsAlphaPlane);
}

bool AvifAnimation::convertFrame() {
    avifRGBImage rgb;
    libavif().avifRGBImageSetDefaults(&rgb, decoder_->image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.alphaPremultiplied = AVIF_FALSE;
    rgb.rowBytes = std::uint32_t(storedWidth_) * 4;
    if (orientation_.isIdentity()) {
        rgb.pixels = canvas_.rgba.data();
        return libavif().avifImageYUVToRGB(decoder_->image, &rgb) == AVIF_RESULT_OK;
    }
    if (upright_.empty())
        upright_.resize(std::size_t(rgb.rowBytes) * std::size_t(storedHeight_));
    rgb.pixels = upright_.data();
    if (libavif().avifImageYUVToRGB(decoder_->image, &rgb) != AVIF_RESULT_OK)
        return false;
    drawOriented(upright_.data(), rgb.rowBytes, storedWidth_, storedHeight_, orientation_, canvas_);
    return true;
}

void AvifAnimation::resumeFrom(std::uint32_t index, const Canvas&) {
    // Frames are whole pictures: the canvas they were to be drawn on does not matter.
    nextIndex_ = index;
}

} // namespace framesmith::imaging
