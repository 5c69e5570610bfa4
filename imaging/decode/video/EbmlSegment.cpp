#include "EbmlSegment.h"

namespace framesmith::imaging {

namespace {

constexpr std::uint32_t segmentId = 0x18538067;

// One EBML variable-length integer at offset: its length in bytes comes from the first byte's leading
// zeros. An element ID keeps its length marker; a size drops it, and a size of all ones is unknown.
struct Vint {
    std::uint64_t value = 0;
    std::size_t length = 0;
    bool unknown = false;
};

std::optional<Vint> readVint(std::span<const std::uint8_t> bytes, std::size_t offset, bool keepMarker) {
    if (offset >= bytes.size() || bytes[offset] == 0)
        return std::nullopt;
    std::size_t length = 1;
    while (!(bytes[offset] & (0x80 >> (length - 1))))
        ++length;
    if (offset + length > bytes.size())
        return std::nullopt;
    const std::uint8_t marker = std::uint8_t(0x80 >> (length - 1));
    Vint vint{keepMarker ? bytes[offset] : std::uint64_t(bytes[offset] & ~marker), length, false};
    for (std::size_t k = 1; k < length; ++k)
        vint.value = vint.value << 8 | bytes[offset + k];
    vint.unknown = !keepMarker && vint.value == (std::uint64_t(1) << (7 * length)) - 1;
    return vint;
}

} // namespace

std::optional<std::uint64_t> ebmlSegmentEnd(std::span<const std::uint8_t> bytes) {
    std::size_t offset = 0;
    // The EBML header comes first, then the Segment; anything else between them ends the search.
    for (int element = 0; element < 2; ++element) {
        const std::optional<Vint> id = readVint(bytes, offset, true);
        const std::optional<Vint> size = id ? readVint(bytes, offset + id->length, false) : std::nullopt;
        if (!size || size->unknown)
            return std::nullopt;
        const std::uint64_t contentStart = offset + id->length + size->length;
        if (element == 1)
            return id->value == segmentId && size->value <= UINT64_MAX - contentStart
                       ? std::optional<std::uint64_t>(contentStart + size->value)
                       : std::nullopt;
        if (size->value > bytes.size() - contentStart)
            return std::nullopt;
        offset = std::size_t(contentStart + size->value);
    }
    return std::nullopt;
}

} // namespace framesmith::imaging
