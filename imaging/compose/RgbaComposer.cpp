#include "RgbaComposer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    if (sourceAlpha == 255 || targetAlpha == 0) {
        std::memcpy(target, source, 4);
        return;
    }
    if (sourceAlpha == 0)
        return;
    const std::uint32_t sourceWeight = sourceAlpha * 255;
    const std::uint32_t targetWeight = targetAlpha * (255 - sourceAlpha);
    const std::uint32_t blendedWeight = sourceWeight + targetWeight; // the blended alpha times 255
    for (int channel = 0; channel < 3; ++channel)
        target[channel] =
            divideRounded(source[channel] * sourceWeight + target[channel] * targetWeight, blendedWeight);
    target[3] = divideRounded(blendedWeight, 255);
}

#if defined(__SSE2__)
// Whether every one of four pixels has its alpha (each 32-bit word's high byte: x86 is little-endian) equal
// to the alpha given.
bool allAlphasAre(__m128i pixels, __m128i alpha) {
    const __m128i alphaMask = _mm_set1_epi32(int(0xff000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(pixels, alphaMask), alpha)) == 0xffff;
}
#endif

// Frames come in runs of opaque pixels and of transparent ones (encoders mark what did not change), so four
// are tested at once: opaque ones are copied, transparent ones over a canvas with no transparent pixel there
// left, and only the others blended one by one; the drawing of a WebP's frames took a third of the time the
// frames were composed in.
void blendRowOver(const std::uint8_t* source, std::uint8_t* target, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    const __m128i clear = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * x));
        if (allAlphasAre(pixels, opaque)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 4 * x), pixels);
            continue;
        }
        // A transparent pixel over a transparent one replaces it (blendPixelOver), RGB and all.
        const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + 4 * x));
        const bool noneUnderClear =
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(under, opaque), clear)) == 0;
        if (allAlphasAre(pixels, clear) && noneUnderClear)
            continue;
        for (int k = x; k < x + 4; ++k)
            blendPixelOver(source + 4 * k, target + 4 * k);
    }
#endif
    for (; x < count; ++x)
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
