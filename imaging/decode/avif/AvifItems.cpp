#include "AvifItems.h"

#include <cstring>
#include <optional>

namespace framesmith::imaging {

namespace {

std::uint64_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k)
        value = value << 8 | bytes[at + k];
    return value;
}

// The payload of the first box of type among the boxes that fill boxes; none where a box runs past them.
std::optional<std::span<const std::uint8_t>> findBox(std::span<const std::uint8_t> boxes, const char* type) {
    while (boxes.size() >= 8) {
        std::uint64_t size = bigEndian(boxes, 0, 4);
        std::size_t header = 8;
        if (size == 1 && boxes.size() >= 16) {
            size = bigEndian(boxes, 8, 8);
            header = 16;
        } else if (size == 0) {
            size = boxes.size();
        }
        if (size < header || size > boxes.size())
            return std::nullopt;
        if (std::memcmp(boxes.data() + 4, type, 4) == 0)
            return boxes.subspan(header, size - header);
        boxes = boxes.subspan(size);
    }
    return std::nullopt;
}

// An 'infe' of version 2 or 3 names its item's type after the item's number (2 or 4 bytes) and its
// protection index.
bool namesGrid(std::span<const std::uint8_t> infe) {
    if (infe.size() < 4 || infe[0] < 2)
        return false;
    const std::size_t typeAt = 4 + (infe[0] == 2 ? 2 : 4) + 2;
    return infe.size() >= typeAt + 4 && std::memcmp(infe.data() + typeAt, "grid", 4) == 0;
}

} // namespace

bool holdsGridItem(std::span<const std::uint8_t> file) {
    // 'meta' and 'iinf' are full boxes: a version and flags first; 'iinf' then counts its entries.
    const auto meta = findBox(file, "meta");
    const auto itemInfo = meta && meta->size() > 4 ? findBox(meta->subspan(4), "iinf") : std::nullopt;
    if (!itemInfo || itemInfo->size() < 8)
        return false;
    std::span<const std::uint8_t> entries = itemInfo->subspan((*itemInfo)[0] == 0 ? 6 : 8);
    while (const auto entry = findBox(entries, "infe")) {
        if (namesGrid(*entry))
            return true;
        entries = entries.subspan(std::size_t(entry->data() + entry->size() - entries.data()));
    }
    return false;
}

} // namespace framesmith::imaging
