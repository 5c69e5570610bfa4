/*
 * Holds a decoded animation with one active frame chosen, and answers queries, draws and saves
 * from it. Opening leads through open() to fromDecoder(), which puts the decoder into frames_; a
 * null frames_ is what "no image" means. Selecting composes at once, deferActiveFrame() only notes
 * the index, and activeFrame() catches up on first use, which is how draw() and save() reach the
 * pixels. active_ points to a canvas that frames_ owns and is good only while it is kept there.
 */
#include "Image.h"

#include "AnimationDecoder.h"
#include "AtomicFile.h"
#include "OutOfMemory.h"
#include "RandomAccessFrames.h"

#include <QImage>
#include <QPainter>
#include <QRect>

namespace framesmith::imaging {

Image::Image() = default;
// The raw active_ pointer is copied and stays good in the new image, because the object behind
// frames_ does not move. The source keeps its copy too, but with frames_ null its activeFrame()
// gives nullptr.
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;
Image::~Image() = default;

Image Image::load(const std::filesystem::path& path, const DecodeLimits& limits) {
    return open(path, limits);
}

Image Image::loadBytes(std::vector<std::uint8_t> bytes, const DecodeLimits& limits) {
    return open(std::move(bytes), limits);
}

// Source is a path or a byte vector; forwarding hands the vector on as an rvalue, so that
// openAnimation() can take it over without a copy.
template <class Source> Image Image::open(Source&& source, const DecodeLimits& limits) {
    Result<std::unique_ptr<AnimationDecoder>> decoder =
        outOfMemoryAsFailure([&] { return openAnimation(std::forward<Source>(source), limits); });
    if (!decoder) {
        Image image;
        image.loadFailure_ = decoder.failure();
        return image;
    }
    return fromDecoder(std::move(decoder.value()), limits, true);
}

Image Image::fromDecoder(std::unique_ptr<AnimationDecoder> decoder, const DecodeLimits& limits,
                         bool composeFirst) {
    Image image;
    image.limits_ = limits;
    try {
        image.frames_ = std::make_unique<RandomAccessFrames>(std::move(decoder), limits);
        if (composeFirst) {
            // A decoder without frames fails here with FrameOutOfRange, so such a file counts as
            // no image.
            Result<const Canvas*> first = image.frames_->frame(0);
            if (!first) {
                image.frames_.reset();
                image.loadFailure_ = first.failure();
                return image;
            }
            image.active_ = first.value();
        } else
            image.activePending_ = true;
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        // Limits keep allocations bounded, but a machine short of memory must still not take the program
        // down.
        image.frames_.reset();
        image.active_ = nullptr;
        image.activePending_ = false;
        image.loadFailure_ = Failure{ImagingError::OutOfMemory, {}};
    }
    return image;
}

Image Image::twin() const {
    std::unique_ptr<AnimationDecoder> decoder = twinDecoder();
    return decoder ? fromDecoder(std::move(decoder), limits_, false) : Image();
}

std::unique_ptr<AnimationDecoder> Image::twinDecoder() const {
    return hasImage() ? frames_->twinDecoder() : nullptr;
}

bool Image::hasImage() const {
    return frames_ != nullptr;
}

const Failure& Image::loadFailure() const {
    return loadFailure_;
}

std::uint32_t Image::frameDimensionsCount() const {
    return hasImage() ? 1 : 0;
}

std::vector<Guid> Image::frameDimensionsList() const {
    if (!hasImage())
        return {};
    return {frameDimensionTime};
}

std::uint32_t Image::frameCount(const Guid& dimension) const {
    if (!hasImage() || dimension != frameDimensionTime)
        return 0;
    return frames_->frameCount();
}

Status Image::selectActiveFrame(const Guid& dimension, std::uint32_t index) {
    return select(dimension, index, &RandomAccessFrames::frame);
}

Status Image::selectActiveFrameInPassing(const Guid& dimension, std::uint32_t index) {
    return select(dimension, index, &RandomAccessFrames::frameInPassing);
}

// compose picks the RandomAccessFrames method, and with it whether the canvas enters the ring of
// recent frames; the rest is common to both kinds of selection.
Status Image::select(const Guid& dimension, std::uint32_t index,
                     Result<const Canvas*> (RandomAccessFrames::*compose)(std::uint32_t)) {
    if (!hasImage())
        return {ImagingError::NoImage, {}};
    if (dimension != frameDimensionTime || index >= frames_->frameCount())
        return {ImagingError::FrameOutOfRange, {}};
    // From here on the old choice is given up: activeIndex_ holds the new index even when
    // composing fails.
    activePending_ = false;
    activeIndex_ = index;
    return outOfMemoryAsFailure(
        [&] {
            Result<const Canvas*> composed = (frames_.get()->*compose)(index);
            active_ = composed ? composed.value() : nullptr;
            return composed ? Status::success() : composed.failure();
        },
        // Nothing is shown or saved rather than a canvas left half drawn; the next selection may succeed.
        [&] { active_ = nullptr; });
}

Status Image::deferActiveFrame(const Guid& dimension, std::uint32_t index) {
    if (!hasImage())
        return {ImagingError::NoImage, {}};
    if (dimension != frameDimensionTime || index >= frames_->frameCount())
        return {ImagingError::FrameOutOfRange, {}};
    // Repeated calls compose nothing: after 5, 6 and 7 are deferred in turn, the next
    // activeFrame() asks frames_ for 7 alone, and 5 and 6 are at most passed on the way.
    active_ = nullptr;
    activePending_ = true;
    activeIndex_ = index;
    return Status::success();
}

std::uint32_t Image::activeFrameIndex() const {
    return activeIndex_;
}

FrameInfo Image::frameInfo(std::uint32_t index) const {
    if (!hasImage() || index >= frames_->frameCount())
        return {};
    return frames_->frameInfo(index);
}

LoopInfo Image::loop() const {
    return hasImage() ? frames_->loop() : LoopInfo{};
}

std::optional<Damage> Image::damage() const {
    return hasImage() ? frames_->damage() : std::nullopt;
}

std::vector<std::string> Image::warnings() const {
    return hasImage() ? frames_->warnings() : std::vector<std::string>{};
}

bool Image::checkPending() const {
    return hasImage() && frames_->checkPending();
}

bool Image::checkDone() const {
    return !hasImage() || frames_->checkDone();
}

bool Image::finishCheck() {
    if (!checkPending())
        return false;
    const std::uint32_t before = frames_->frameCount();
    const bool damagedBefore = frames_->damage().has_value();
    frames_->finishCheck();
    // If the count falls from 12 to 8 while frame 9 is active, active_ and any pending request are
    // dropped; activeIndex_ stays 9 until the next selection.
    if (activeIndex_ >= frames_->frameCount()) {
        active_ = nullptr;
        activePending_ = false;
    }
    return frames_->frameCount() != before || frames_->damage().has_value() != damagedBefore;
}

std::uint32_t Image::width() const {
    return hasImage() ? std::uint32_t(frames_->width()) : 0;
}

std::uint32_t Image::height() const {
    return hasImage() ? std::uint32_t(frames_->height()) : 0;
}

// Writes the mutable members although it is const, so even two threads that only draw or save must
// not share one image without a lock; twin() can give a second thread its own.
const Canvas* Image::activeFrame() const {
    if (!hasImage())
        return nullptr;
    if (activePending_) {
        // Cleared before composing, so a frame that fails is tried once and not again at each
        // repaint.
        activePending_ = false;
        try {
            Result<const Canvas*> composed = frames_->frame(activeIndex_);
            active_ = composed ? composed.value() : nullptr;
        } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
            // Nothing to show or save rather than the end of the program; choosing the frame again retries.
            active_ = nullptr;
        }
    }
    return active_;
}

Status Image::save(const std::filesystem::path& path, const ImageEncoder* encoder) const {
    if (!hasImage())
        return {ImagingError::NoImage, {}};
    if (!encoder)
        return {ImagingError::NoEncoder, {}};
    // A failed encoding comes back from writeEncodedFile() before any file is touched, so an
    // existing file at path survives it.
    return writeEncodedFile(path, encodeActiveFrame(*encoder));
}

Result<std::vector<std::uint8_t>> Image::encodeActiveFrame(const ImageEncoder& encoder) const {
    const Canvas* active = activeFrame();
    if (!active)
        return Failure{ImagingError::OutOfMemory, {}};
    return encoder.encode(*active);
}

void Image::draw(QPainter& painter, const QRect& target) const {
    const Canvas* active = activeFrame();
    if (!active || active->width == 0 || active->height == 0)
        return;
    // A view of the canvas, not a copy: the canvas outlives this call.
    const QImage frame(active->rgba.data(), active->width, active->height, qsizetype(active->width) * 4,
                       QImage::Format_RGBA8888);
    // The view's rows are width * 4 bytes apart, 400 for a canvas 100 wide, with the width made a
    // qsizetype before multiplying so that the product is not computed in int.
    painter.drawImage(target, frame);
}

} // namespace framesmith::imaging
