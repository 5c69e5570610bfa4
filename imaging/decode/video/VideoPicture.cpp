#include "VideoPicture.h"

#include "FfmpegLibraries.h"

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

} // namespace

void VideoPicture::FreeAligned::operator()(std::uint8_t* rows) const {
    std::free(rows);
}

VideoPicture::VideoPicture(int width, int height, Orientation orientation)
    : width_(width), height_(height), orientation_(orientation), paddedStride_(alignedStride(width)) {}

VideoPicture::~VideoPicture() {
    ffmpeg().sws_freeContext(scaler_);
}

bool VideoPicture::draw(const AVFrame& frame, Canvas& canvas) {
    if (!configure(frame))
        return false;
    const bool straight = convertsStraightInto(canvas);
    std::uint8_t* const rows = straight ? canvas.rgba.data() : paddedRows();
    if (!rows)
        return false;
    std::uint8_t* const target[4] = {rows, nullptr, nullptr, nullptr};
    const int targetStride[4] = {int(straight ? std::size_t(width_) * 4 : paddedStride_), 0, 0, 0};
    if (ffmpeg().sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, target, targetStride) !=
        height_)
        return false;
    if (!straight)
        drawOriented(rows, paddedStride_, width_, height_, orientation_, canvas);
    return true;
}

bool VideoPicture::configure(const AVFrame& frame) {
    scaler_ =
        ffmpeg().sws_getCachedContext(scaler_, frame.width, frame.height, AVPixelFormat(frame.format), width_,
                                      height_, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler_)
        return false;
    int* sourceMatrix = nullptr;
    int* targetMatrix = nullptr;
    int sourceFull = 0;
    int targetFull = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    ffmpeg().sws_getColorspaceDetails(scaler_, &sourceMatrix, &sourceFull, &targetMatrix, &targetFull,
                                      &brightness, &contrast, &saturation);
    if (const int range = numberOf(frame.color_range); range != AVCOL_RANGE_UNSPECIFIED)
        sourceFull = range == AVCOL_RANGE_JPEG;
    const int* matrix = matrixOf(frame);
    ffmpeg().sws_setColorspaceDetails(scaler_, matrix, sourceFull, matrix, targetFull, brightness, contrast,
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
