#pragma once

#include "Orientation.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>

namespace framesmith::imaging {

// What happens to a frame's area before the next frame is drawn (GIF disposal, APNG dispose_op, WebP
// disposal method).
enum class Disposal : std::uint8_t { Keep, ClearToTransparent, RestorePrevious };

// How a frame's pixels meet the canvas: replacing it (APNG APNG_BLEND_OP_SOURCE, WebP "do not blend") or
// alpha-composited over it. GIF frames are always drawn over (transparent pixels let the canvas show).
enum class Blend : std::uint8_t { Source, Over };

// One frame as the file describes it, known from the index alone: nothing is decoded to learn it.
struct FrameInfo {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // The delay as stored, in seconds delayNumerator / delayDenominator (GIF: centiseconds over 100; APNG:
    // delay_num over delay_den; WebP: milliseconds over 1000).
    std::uint32_t delayNumerator = 0;
    std::uint32_t delayDenominator = 100;
    Disposal disposal = Disposal::Keep;
    Blend blend = Blend::Over;
    // A video's frame: players show it for its stored delay, however short.
    bool playsStoredDelay = false;

    double delaySeconds() const { return delayDenominator ? double(delayNumerator) / delayDenominator : 0.0; }
    // Browsers play an animated image's delay of 10 ms or less as 100 ms: such files were made for old
    // players that ignored them.
    double playedDelaySeconds() const {
        return playsStoredDelay || delaySeconds() > 0.010 ? delaySeconds() : 0.100;
    }
};

// A delay of ticks at ticksPerSecond (a video's time base, an image sequence's timescale) as FrameInfo holds
// it: exact where the reduced fraction fits, else to the microsecond.
inline void setDelay(FrameInfo& frame, std::uint64_t ticks, std::uint64_t ticksPerSecond) {
    const std::uint64_t common = std::gcd(ticks, ticksPerSecond);
    std::uint64_t numerator = common ? ticks / common : 0;
    std::uint64_t denominator = common ? ticksPerSecond / common : 1;
    if (numerator > UINT32_MAX || denominator > UINT32_MAX) {
        numerator =
            std::min<std::uint64_t>(UINT32_MAX, std::uint64_t(double(ticks) * 1e6 / double(ticksPerSecond)));
        denominator = 1000000;
    }
    frame.delayNumerator = std::uint32_t(numerator);
    frame.delayDenominator = std::uint32_t(denominator);
}

// How often the animation plays, as stored and as browsers play it.
struct LoopInfo {
    // The file's own loop field (GIF: the NETSCAPE2.0 extension's count; APNG: num_plays; WebP: loop count),
    // none when the file has no such field.
    std::optional<std::uint32_t> stored;
    // Times a browser plays the animation through; 0 for forever.
    std::uint32_t plays = 1;
};

// What a video or an image sequence says of its stream beyond its frames; GIF, APNG and WebP have nothing
// of the kind.
struct StreamFacts {
    std::string codec;          // FFmpeg's short name of the codec: "h264", "vp9", "av1"
    double framesPerSecond = 0; // frames over the time they are shown; 0 when that time is unknown
    // How the stored pictures are turned to be shown (a phone video's display matrix, an AVIF's 'irot' and
    // 'imir'); the decoder's width() and height() are the shown size already.
    Orientation orientation;
};

} // namespace framesmith::imaging
