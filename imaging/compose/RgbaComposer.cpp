/*
 * Draws RGBA rows onto a canvas that lasts from frame to frame, replacing or blending what lies
 * there. beginFrame() settles the previous frame's disposal and stores the placement and the
 * canvas pointer that drawRow() writes through, so it has to come first. compose() runs the two
 * for a frame held whole.
 */
#include "RgbaComposer.h"

#include <algorithm>
#include <cstring>

namespace framesmith::imaging {

namespace {

std::uint8_t divideRounded(std::uint32_t numerator, std::uint32_t denominator) {
    return std::uint8_t((numerator + denominator / 2) / denominator);
}

// Source over destination on straight (not premultiplied) alpha, the formula of the APNG and WebP container
// documents, rounded to nearest.
void blendPixelOver(const std::uint8_t* source, std::uint8_t* target) {
    const std::uint32_t sourceAlpha = source[3];
    const std::uint32_t targetAlpha = target[3];
    // Besides being quick, this takes the case of both alphas being 0, which would leave
    // blendedWeight at 0 and divide by it below.
    if (sourceAlpha == 255 || targetAlpha == 0) {
        std::memcpy(target, source, 4);
        return;
    }
    if (sourceAlpha == 0)
        return;
    const std::uint32_t sourceWeight = sourceAlpha * 255;
    const std::uint32_t targetWeight = targetAlpha * (255 - sourceAlpha);
    // Source 200 at alpha 128 over target 100 at alpha 255: weights 32640 and 32385 sum to 65025,
    // giving colour 150 and alpha 255.
    const std::uint32_t blendedWeight = sourceWeight + targetWeight; // the blended alpha times 255
    for (int channel = 0; channel < 3; ++channel)
        target[channel] =
            divideRounded(source[channel] * sourceWeight + target[channel] * targetWeight, blendedWeight);
    target[3] = divideRounded(blendedWeight, 255);
}

void blendRowOver(const std::uint8_t* source, std::uint8_t* target, int count) {
    for (int x = 0; x < count; ++x)
        blendPixelOver(source + 4 * x, target + 4 * x);
}

} // namespace

RgbaComposer::RgbaComposer(int width, int height) : canvas_(width, height) {}

const Canvas& RgbaComposer::compose(const FrameInfo& placement, const std::uint8_t* pixels, int arrivedRows) {
    beginFrame(placement);
    const std::size_t rowBytes = 4 * std::size_t(placement.width);
    // arrivedRows may exceed the frame's height; the smaller of the two bounds the loop.
    for (int row = 0; row < std::min(arrivedRows, placement.height); ++row)
        drawRow(row, pixels + std::size_t(row) * rowBytes);
    return *drawing_;
}

void RgbaComposer::beginFrame(const FrameInfo& placement) {
    placement_ = placement;
    drawing_ = &canvas_.beginFrame(placement.left, placement.top, placement.width, placement.height,
                                   placement.disposal);
}

void RgbaComposer::drawRow(int row, const std::uint8_t* pixels) {
    std::uint8_t* target = drawing_->row(placement_.top + row) + 4 * std::size_t(placement_.left);
    // Replacing copies alpha too, so transparent source pixels erase what was there.
    if (placement_.blend == Blend::Source)
        std::memcpy(target, pixels, 4 * std::size_t(placement_.width));
    else
        blendRowOver(pixels, target, placement_.width);
}

const Canvas& RgbaComposer::nextBase() {
    return canvas_.nextBase();
}

void RgbaComposer::resumeFrom(const Canvas& base) {
    canvas_.resumeFrom(base);
}

} // namespace framesmith::imaging
