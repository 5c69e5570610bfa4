#include "VideoPicture.h"

#include "FfmpegLibraries.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace framesmith::imaging {

namespace {

// What libswscale's widest vector code assumes of a destination's start and stride.
constexpr std::size_t rowAlignment = 64;

std::size_t alignedStride(int width) {
    const std::size_t bytes = std::size_t(width) * 4;
    return (bytes + rowAlignment - 1) / rowAlignment * rowAlignment;
}

// A frame's enum fields as the numbers they hold: a file may tag values no enumerator names (Matroska passes
// them through), and loading such a value as the enum is undefined.
template <class Enum> int numberOf(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// The YUV matrix ffmpeg's scale filter takes for a frame: the one it is tagged with, BT.601 where it is
// untagged or the tag names none libswscale knows.
const int* matrixOf(const AVFrame& frame) {
    const int space = numberOf(frame.colorspace);
    const bool known = space >= AVCOL_SPC_BT709 && space <= AVCOL_SPC_BT2020_CL && space != AVCOL_SPC_RGB &&
                       space != AVCOL_SPC_UNSPECIFIED && space != AVCOL_SPC_RESERVED &&
                       space != AVCOL_SPC_YCGCO;
    return ffmpeg().sws_getCoefficients(known ? space : SWS_CS_DEFAULT);
}

// A 1080p picture took about 2 ms to convert: in bands of 128 rows or more, each is worth a task, and eight
// keep the composing thread from waiting on any one worker for long.
constexpr int leastBandRows = 128;
constexpr unsigned mostBands = 8;

std::size_t bandCountFor(int height, const WorkerPool* pool) {
    if (!pool || pool->threadCount() < 2)
        return 0;
    const std::size_t bands = std::min(
        {std::size_t(pool->threadCount()), std::size_t(mostBands), std::size_t(height / leastBandRows)});
    return bands >= 2 ? bands : 0;
}

// The canvas's rows as a frame swscale writes into: the buffer is borrowed, never freed by FFmpeg.
bool wrapRows(std::uint8_t* rows, int stride, int width, int height, AVFrame& target) {
    target.data[0] = rows;
    target.linesize[0] = stride;
    target.width = width;
    target.height = height;
    target.format = AV_PIX_FMT_RGBA;
    target.buf[0] = ffmpeg().av_buffer_create(
        rows, std::size_t(stride) * std::size_t(height), [](void*, std::uint8_t*) {}, nullptr, 0);
    return target.buf[0] != nullptr;
}

} // namespace

void VideoPicture::FreeAligned::operator()(std::uint8_t* rows) const {
    std::free(rows);
}

VideoPicture::VideoPicture(int width, int height, Orientation orientation, WorkerPool* pool)
    : width_(width), height_(height), orientation_(orientation), pool_(pool),
      bands_(bandCountFor(height, pool)), paddedStride_(alignedStride(width)) {}

VideoPicture::~VideoPicture() {
    ffmpeg().sws_freeContext(scaler_);
    for (const Band& band : bands_)
        ffmpeg().sws_freeContext(band.scaler);
}

bool VideoPicture::draw(const AVFrame& frame, Canvas& canvas) {
    const bool straight = convertsStraightInto(canvas);
    std::uint8_t* const rows = straight ? canvas.rgba.data() : paddedRows();
    if (!rows)
        return false;
    const int stride = int(straight ? std::size_t(width_) * 4 : paddedStride_);
    // Bands for the caller and each worker that would start one at once, no more: a band queued behind
    // encoding would be converted here all the same, after the others.
    const std::size_t bands = bands_.empty() ? 0 : std::min(bands_.size(), 1 + pool_->idleWorkerCount());
    if (!(bands < 2 ? convertWhole(frame, rows, stride) : convertInBands(frame, rows, stride, bands)))
        return false;
    if (!straight)
        drawOriented(rows, paddedStride_, width_, height_, orientation_, canvas);
    return true;
}

bool VideoPicture::convertWhole(const AVFrame& frame, std::uint8_t* rows, int stride) {
    if (!configure(scaler_, frame))
        return false;
    std::uint8_t* const target[4] = {rows, nullptr, nullptr, nullptr};
    const int targetStride[4] = {stride, 0, 0, 0};
    return ffmpeg().sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, target, targetStride) ==
           height_;
}

// The first band is converted here, the others by whichever workers are free, or here once this one is done.
bool VideoPicture::convertInBands(const AVFrame& frame, std::uint8_t* rows, int stride, std::size_t bands) {
    AVFrame* target = ffmpeg().av_frame_alloc();
    bool converted =
        target && wrapRows(rows, stride, width_, height_, *target) && startBands(frame, *target, bands);
    if (converted) {
        for (std::size_t k = 1; k < bands; ++k)
            if (bands_[k].started)
                pool_->submit(bandTasks_, [&band = bands_[k]] { convertBand(band); });
        convertBand(bands_.front());
        pool_->wait(bandTasks_);
        converted = std::all_of(bands_.begin(), bands_.end(),
                                [](const Band& band) { return !band.started || band.converted; });
    }
    endBands();
    ffmpeg().av_frame_free(&target);
    return converted;
}

void VideoPicture::convertBand(Band& band) {
    band.converted =
        ffmpeg().sws_receive_slice(band.scaler, unsigned(band.firstRow), unsigned(band.rowCount)) >= 0;
}

bool VideoPicture::startBands(const AVFrame& frame, AVFrame& target, std::size_t bands) {
    for (std::size_t k = 0; k < bands; ++k)
        if (!configure(bands_[k].scaler, frame))
            return false;
    const int alignment = int(std::max(ffmpeg().sws_receive_slice_alignment(bands_.front().scaler), 1u));
    const int count = int(bands);
    const int bandRows = ((height_ + count - 1) / count + alignment - 1) / alignment * alignment;
    for (std::size_t k = 0; k < bands; ++k) {
        Band& band = bands_[k];
        band.firstRow = int(k) * bandRows;
        band.rowCount = std::min(bandRows, height_ - band.firstRow);
        band.converted = false;
        if (band.rowCount <= 0)
            continue;
        band.started = ffmpeg().sws_frame_start(band.scaler, &target, &frame) >= 0;
        if (!band.started || ffmpeg().sws_send_slice(band.scaler, 0, unsigned(frame.height)) < 0)
            return false;
    }
    return true;
}

void VideoPicture::endBands() {
    for (Band& band : bands_) {
        if (band.started)
            ffmpeg().sws_frame_end(band.scaler);
        band.started = false;
    }
}

bool VideoPicture::configure(SwsContext*& scaler, const AVFrame& frame) {
    scaler =
        ffmpeg().sws_getCachedContext(scaler, frame.width, frame.height, AVPixelFormat(frame.format), width_,
                                      height_, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler)
        return false;
    int* sourceMatrix = nullptr;
    int* targetMatrix = nullptr;
    int sourceFull = 0;
    int targetFull = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    ffmpeg().sws_getColorspaceDetails(scaler, &sourceMatrix, &sourceFull, &targetMatrix, &targetFull,
                                      &brightness, &contrast, &saturation);
    if (const int range = numberOf(frame.color_range); range != AVCOL_RANGE_UNSPECIFIED)
        sourceFull = range == AVCOL_RANGE_JPEG;
    const int* matrix = matrixOf(frame);
    ffmpeg().sws_setColorspaceDetails(scaler, matrix, sourceFull, matrix, targetFull, brightness, contrast,
                                      saturation);
    return true;
}

// Rows a whole number of vector blocks wide, in storage aligned as the padded rows are, take the conversion
// as they stand: a 1920-pixel frame is not copied twice.
bool VideoPicture::convertsStraightInto(const Canvas& canvas) const {
    return orientation_.isIdentity() && std::size_t(width_) * 4 == paddedStride_ &&
           reinterpret_cast<std::uintptr_t>(canvas.rgba.data()) % rowAlignment == 0;
}

std::uint8_t* VideoPicture::paddedRows() {
    // A row to spare below the last: the blocks of the last row may reach past its stride.
    if (!paddedRows_)
        paddedRows_.reset(static_cast<std::uint8_t*>(
            std::aligned_alloc(rowAlignment, paddedStride_ * (std::size_t(height_) + 1))));
    return paddedRows_.get();
}

} // namespace framesmith::imaging
