#pragma once

#include "FrameInfo.h"
#include "FrameSelection.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace framesmith::imaging {

// --fps, --start and --end: frames chosen by when they show on the animation's played clock, the way people
// take frames out of a clip. The played clock runs at the delays browsers play an animated image at (10 ms or
// less as 100 ms), and at a video's stored delays, as players show them.
struct TimeSelection {
    // The frame shown at each of start, start + 1/rate, start + 2/rate ... before the end: the last frame
    // starting at or before that time, written once however often it is shown.
    std::optional<double> framesPerSecond;
    // Without a rate, the frames starting in [start, end); with one, the times it takes frames at.
    std::optional<double> startSeconds;
    std::optional<double> endSeconds;

    bool any() const { return framesPerSecond || startSeconds || endSeconds; }

    // "1.5", "01:30.250" or "1:02:03.5": seconds, minutes and seconds, or hours, minutes and seconds, none
    // negative; nothing for anything else.
    static std::optional<double> parseTime(std::string_view text);
    // "10", "29.97" or "30000/1001", above 0 and at most a million; nothing for anything else.
    static std::optional<double> parseRate(std::string_view text);
};

// Where each frame starts on the played clock (FrameInfo::playedDelaySeconds), and last where the last one
// ends.
std::vector<double> clockStarts(const std::vector<FrameInfo>& frames);
// How many of the times times.framesPerSecond takes frames at fall while frame index shows (starts from
// clockStarts()): in the clip the rate makes, the frame lasts that many times 1/rate.
std::uint64_t timesShown(const std::vector<double>& starts, std::uint32_t index, const TimeSelection& times);

// The frames of a file that a split writes, in order, each once: those indices keeps (a selection that fits
// the file) and times chooses as well.
std::vector<std::uint32_t> chooseFrames(const std::vector<FrameInfo>& frames, const FrameSelection& indices,
                                        const TimeSelection& times);

} // namespace framesmith::imaging
