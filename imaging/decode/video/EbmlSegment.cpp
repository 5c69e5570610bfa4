#include "EbmlSegment.h"

#include "VideoSource.h"

#include <algorithm>
#include <vector>

namespace framesmith::imaging {

namespace {

constexpr std::uint32_t segmentId = 0x18538067;
constexpr std::uint32_t clusterId = 0x1f43b675;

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

// An element's ID and size, read from the source at offset.
struct ElementHeader {
    std::uint64_t id = 0;
    std::uint64_t contentStart = 0;
    std::uint64_t size = 0;
    bool unknownSize = false;
};

// Reads element headers in windows of the file: a walk over thousands of small blocks reads each window once.
class HeaderReader {
  public:
    explicit HeaderReader(const VideoSource& source) : source_(source) {}

    std::optional<ElementHeader> at(std::uint64_t offset) {
        if (offset < start_ || offset + headerBytes > start_ + window_.size())
            fill(offset);
        const std::span<const std::uint8_t> got = std::span(window_).subspan(std::size_t(offset - start_));
        const std::optional<Vint> id = readVint(got, 0, true);
        const std::optional<Vint> size = id ? readVint(got, id->length, false) : std::nullopt;
        if (!size)
            return std::nullopt;
        return ElementHeader{id->value, offset + id->length + size->length, size->value, size->unknown};
    }

  private:
    static constexpr std::size_t headerBytes = 12; // an ID of up to 4 bytes, a size of up to 8
    static constexpr std::size_t windowBytes = 64 * 1024;

    void fill(std::uint64_t offset) {
        window_.resize(windowBytes);
        const std::int64_t read = source_.read(offset, window_);
        window_.resize(std::size_t(std::max<std::int64_t>(read, 0)));
        start_ = offset;
    }

    const VideoSource& source_;
    std::vector<std::uint8_t> window_;
    std::uint64_t start_ = 0;
};

// The first child of the Cluster whose content spans [start, end) that ends past end.
std::optional<std::uint64_t> childPastEnd(HeaderReader& headers, std::uint64_t start, std::uint64_t end) {
    for (std::uint64_t offset = start; offset < end;) {
        const std::optional<ElementHeader> child = headers.at(offset);
        if (!child || child->unknownSize)
            return std::nullopt;
        if (child->size > end - std::min(end, child->contentStart))
            return offset;
        offset = child->contentStart + child->size;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> firstElementPastItsCluster(const VideoSource& source) {
    HeaderReader headers(source);
    const std::optional<ElementHeader> ebml = headers.at(0);
    const std::optional<ElementHeader> segment =
        ebml && !ebml->unknownSize ? headers.at(ebml->contentStart + ebml->size) : std::nullopt;
    if (!segment || segment->id != segmentId)
        return std::nullopt;
    // A file cut short ends before its Segment says: the clusters end with the file.
    const std::uint64_t end =
        segment->unknownSize ? source.size() : std::min(source.size(), segment->contentStart + segment->size);
    for (std::uint64_t offset = segment->contentStart; offset < end;) {
        const std::optional<ElementHeader> element = headers.at(offset);
        if (!element || element->unknownSize)
            return std::nullopt;
        const std::uint64_t elementEnd = element->contentStart + element->size;
        if (element->id == clusterId && elementEnd <= end)
            if (const std::optional<std::uint64_t> past =
                    childPastEnd(headers, element->contentStart, elementEnd))
                return past;
        offset = elementEnd;
    }
    return std::nullopt;
}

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
