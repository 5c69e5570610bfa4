/*
 * Turns a comma-separated list of frame numbers and ranges into Range entries and answers
 * questions about them. Parsing refuses the whole list when one item is malformed, so a selection
 * is never partly built. The ranges stay as typed, neither sorted nor merged, which is why the
 * queries scan them and overlaps do no harm.
 */
#include "FrameSelection.h"

#include <algorithm>
#include <charconv>

namespace framesmith::imaging {

namespace {

// from_chars takes no sign or leading space and reports overflow; comparing end with the text's
// end also refuses trailing characters such as "3x".
std::optional<std::uint32_t> parseIndex(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

FrameSelection::FrameSelection() : ranges_{Range{}} {}

std::optional<FrameSelection> FrameSelection::parse(std::string_view text) {
    FrameSelection selection;
    // The default range covers every frame, so leaving it in would make any list select
    // everything.
    selection.ranges_.clear();
    std::size_t start = 0;
    // With <=, an empty text or a trailing comma still yields one empty item, which parseIndex
    // refuses.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        Range range;
        const std::optional<std::uint32_t> first = parseIndex(item.substr(0, dash));
        if (!first)
            return std::nullopt;
        range.first = *first;
        if (dash == std::string_view::npos) {
            range.last = first;
        } else if (dash + 1 < item.size()) {
            // "5-" skips this and stays open-ended; "7-3" fails the order check, and "1-2-3" fails
            // because "2-3" is no number.
            range.last = parseIndex(item.substr(dash + 1));
            if (!range.last || *range.last < range.first)
                return std::nullopt;
        }
        selection.ranges_.push_back(range);
        start = comma + 1;
    }
    return selection;
}

std::optional<std::string> FrameSelection::mismatch(std::uint32_t frameCount) const {
    for (const Range& range : ranges_) {
        // An open range is judged by its start: "30-" does not fit a file of 30 frames, whose last
        // index is 29.
        const std::uint32_t highest = range.last.value_or(range.first);
        if (highest >= frameCount)
            return "--frames asks for frame " + std::to_string(highest) + " of " +
                   std::to_string(frameCount) + " (0 to " + std::to_string(std::max(frameCount, 1u) - 1) +
                   ")";
    }
    return std::nullopt;
}

bool FrameSelection::contains(std::uint32_t index) const {
    return std::any_of(ranges_.begin(), ranges_.end(), [index](const Range& range) {
        return index >= range.first && (!range.last || index <= *range.last);
    });
}

bool FrameSelection::keepsAll() const {
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [](const Range& range) { return range.first == 0 && !range.last; });
}

} // namespace framesmith::imaging
