#include "TimeSelection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace framesmith::imaging {

namespace {

// Times this close are one instant: the documents tell times to the microsecond, and sums of delays such as
// thirty of 1/30 s come out a hair off the whole second they make.
constexpr double sameInstant = 0.5e-6;
// Far past any camera's, and low enough that the times taken over the longest clip stay countable.
constexpr double maxFramesPerSecond = 1e6;

// Digits with at most one decimal point among or after them: no sign, exponent, "inf" or "nan".
std::optional<double> parseDecimal(std::string_view text) {
    const auto digits =
        std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
    const bool hasPoint = text.find('.') != std::string_view::npos;
    if (digits == 0 || digits + (hasPoint ? 1 : 0) != text.size())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> parseWhole(std::string_view text) {
    if (text.empty() || text.find('.') != std::string_view::npos)
        return std::nullopt;
    return parseDecimal(text);
}

// The times a rate takes frames at before `time`: from, from + 1/rate, ...
double stepsBefore(double time, double from, double rate) {
    return std::max(0.0, std::ceil((time - sameInstant - from) * rate));
}

bool startsWithin(double start, double from, double until) {
    return start >= from - sameInstant && start < until - sameInstant;
}

} // namespace

std::optional<double> TimeSelection::parseTime(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        fields.push_back(text.substr(from, colon - from));
        if (colon == std::string_view::npos)
            break;
        from = colon + 1;
    }
    if (fields.size() > 3)
        return std::nullopt;
    const std::optional<double> seconds = parseDecimal(fields.back());
    if (!seconds || (fields.size() > 1 && *seconds >= 60))
        return std::nullopt;
    double total = *seconds;
    double unit = 60;
    for (std::size_t k = fields.size() - 1; k-- > 0; unit *= 60) {
        const std::optional<double> whole = parseWhole(fields[k]);
        // Minutes before seconds stay below an hour only where hours lead them.
        if (!whole || (k > 0 && *whole >= 60))
            return std::nullopt;
        total += *whole * unit;
    }
    return total;
}

std::optional<double> TimeSelection::parseRate(std::string_view text) {
    const std::size_t slash = text.find('/');
    const std::optional<double> numerator = parseDecimal(text.substr(0, slash));
    const std::optional<double> denominator =
        slash == std::string_view::npos ? 1.0 : parseDecimal(text.substr(slash + 1));
    if (!numerator || !denominator || *numerator <= 0 || *denominator <= 0)
        return std::nullopt;
    const double rate = *numerator / *denominator;
    return rate > 0 && rate <= maxFramesPerSecond ? std::optional(rate) : std::nullopt;
}

std::vector<double> clockStarts(const std::vector<FrameInfo>& frames) {
    std::vector<double> starts;
    starts.reserve(frames.size() + 1);
    // Summed wider than the result, so that an hour of frames does not drift by the rounding of each.
    long double clock = 0;
    for (const FrameInfo& frame : frames) {
        starts.push_back(double(clock));
        clock += frame.playedDelaySeconds();
    }
    starts.push_back(double(clock));
    return starts;
}

std::uint64_t timesShown(const std::vector<double>& starts, std::uint32_t index, const TimeSelection& times) {
    const double from = times.startSeconds.value_or(0);
    const double until = times.endSeconds.value_or(std::numeric_limits<double>::infinity());
    const double rate = times.framesPerSecond.value_or(0);
    const double first = std::max(starts[index], from);
    const double last = std::min(starts[index + 1], until);
    if (rate <= 0 || last <= first)
        return 0;
    return std::uint64_t(std::max(0.0, stepsBefore(last, from, rate) - stepsBefore(first, from, rate)));
}

std::vector<std::uint32_t> chooseFrames(const std::vector<FrameInfo>& frames, const FrameSelection& indices,
                                        const TimeSelection& times) {
    const std::vector<double> starts = clockStarts(frames);
    const double from = times.startSeconds.value_or(0);
    const double until = times.endSeconds.value_or(std::numeric_limits<double>::infinity());
    std::vector<std::uint32_t> chosen;
    for (std::uint32_t index = 0; index < frames.size(); ++index) {
        const bool timely = times.framesPerSecond ? timesShown(starts, index, times) > 0
                                                  : startsWithin(starts[index], from, until);
        if (timely && indices.contains(index))
            chosen.push_back(index);
    }
    return chosen;
}

} // namespace framesmith::imaging
