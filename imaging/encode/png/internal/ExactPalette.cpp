#include "ExactPalette.h"

#include "VectorWidths.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace framesmith::imaging {
namespace {

constexpr std::size_t maxPaletteEntries = 256;
// Pixels are loaded as 32-bit words straight from R, G, B, A bytes, so where A lands depends on the machine.
constexpr std::uint32_t alphaMask = std::endian::native == std::endian::little ? 0xff000000u : 0x000000ffu;
constexpr std::uint32_t noEntry = 0xffffffffu;

// Open addressing over 4096 slots (32 KiB, within the first-level cache) for at most 256 keys, so nearly
// every colour sits in its home slot and the lookup of a known colour is one well-predicted comparison.
class ColourTable {
  public:
    ColourTable() { slots_.fill(Slot{0, noEntry}); }

    // The entry of colour, adding it when new; noEntry once the palette would exceed 256 entries.
    std::uint32_t entryFor(std::uint32_t colour, std::vector<std::uint32_t>& palette) {
        const Slot& home = slots_[hash(colour)];
        if (home.colour == colour && home.entry != noEntry)
            return home.entry;
        return probe(colour, palette);
    }

  private:
    static constexpr std::size_t slotCount = 4096;
    struct Slot {
        std::uint32_t colour;
        std::uint32_t entry;
    };
    static std::size_t hash(std::uint32_t colour) { return (colour * 0x9e3779b1u) >> 20; }

    std::uint32_t probe(std::uint32_t colour, std::vector<std::uint32_t>& palette) {
        std::size_t slot = hash(colour);
        while (slots_[slot].entry != noEntry) {
            if (slots_[slot].colour == colour)
                return slots_[slot].entry;
            slot = (slot + 1) & (slotCount - 1);
        }
        if (palette.size() == maxPaletteEntries)
            return noEntry;
        slots_[slot] = Slot{colour, std::uint32_t(palette.size())};
        palette.push_back(colour);
        return slots_[slot].entry;
    }

    std::array<Slot, slotCount> slots_;
};

std::uint32_t loadPixel(const std::uint8_t* bytes) {
    std::uint32_t pixel;
    std::memcpy(&pixel, bytes, sizeof pixel);
    return (pixel & alphaMask) == 0 ? 0u : pixel;
}

std::uint64_t loadPair(const std::uint8_t* bytes) {
    std::uint64_t pair;
    std::memcpy(&pair, bytes, sizeof pair);
    return pair;
}

// How many of the count pixels at bytes repeat pair's colour, in steps of two pixels. Long runs are compared
// sixteen pixels at a time in a loop without branches, which the compiler turns into vector compares.
std::size_t runOf(std::uint64_t pair, const std::uint8_t* bytes, std::size_t count) {
    constexpr std::size_t block = 16;
    std::size_t run = 0;
    for (; run + block <= count; run += block) {
        std::uint64_t differences = 0;
        for (std::size_t pixel = 0; pixel < block; pixel += 2)
            differences |= loadPair(bytes + (run + pixel) * 4) ^ pair;
        if (differences != 0)
            break;
    }
    while (run + 2 <= count && loadPair(bytes + run * 4) == pair)
        run += 2;
    return run;
}

// Moves the entries that need tRNS to the front, keeping their order of first appearance otherwise.
void putTranslucentFirst(IndexedPixels& indexed) {
    std::vector<std::uint8_t> order(indexed.palette.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint8_t(i);
    auto opaque = [&](std::uint8_t entry) { return (indexed.palette[entry] & alphaMask) == alphaMask; };
    auto firstOpaque =
        std::stable_partition(order.begin(), order.end(), [&](std::uint8_t e) { return !opaque(e); });
    indexed.translucentEntries = std::size_t(firstOpaque - order.begin());
    if (indexed.translucentEntries == 0 || std::is_sorted(order.begin(), order.end()))
        return;
    std::array<std::uint8_t, maxPaletteEntries> newIndex{};
    std::vector<std::uint32_t> palette(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newIndex[order[i]] = std::uint8_t(i);
        palette[i] = indexed.palette[order[i]];
    }
    indexed.palette = std::move(palette);
    for (std::uint8_t& index : indexed.indices)
        index = newIndex[index];
}

} // namespace

std::optional<IndexedPixels> findExactPalette(const Canvas& canvas) {
    IndexedPixels indexed;
    if (!findExactPalette(canvas, indexed))
        return std::nullopt;
    return indexed;
}

bool findExactPalette(const Canvas& canvas, IndexedPixels& indexed) {
    indexed.palette.clear();
    indexed.palette.reserve(maxPaletteEntries);
    indexed.translucentEntries = 0;
    const std::size_t pixelCount = canvas.byteCount() / 4;
    indexed.indices.resize(pixelCount);
    if (pixelCount == 0)
        return true;
    ColourTable table;
    const std::uint8_t* bytes = canvas.rgba.data();
    std::uint64_t lastPair = 0; // two copies of the last colour, once the first pixel was looked up
    std::uint8_t lastEntry = 0;
    std::size_t i = 0;
    while (i < pixelCount) {
        // Flat areas are taken as runs of the last colour, without lookups, once four pixels repeat it. Any
        // value could be a real pair (opaque white is all ones), so nothing is taken this way before the
        // first lookup.
        if (i > 0 && i + 4 <= pixelCount && loadPair(bytes + i * 4) == lastPair &&
            loadPair(bytes + i * 4 + 8) == lastPair) {
            const std::size_t run = 4 + runOf(lastPair, bytes + (i + 4) * 4, pixelCount - i - 4);
            std::memset(indexed.indices.data() + i, lastEntry, run);
            i += run;
            continue;
        }
        const std::uint32_t colour = loadPixel(bytes + i * 4);
        const std::uint32_t entry = table.entryFor(colour, indexed.palette);
        if (entry == noEntry)
            return false;
        indexed.indices[i++] = std::uint8_t(entry);
        lastEntry = std::uint8_t(entry);
        lastPair = std::uint64_t(colour) * 0x100000001u;
    }
    putTranslucentFirst(indexed);
    return true;
}

FRAMESMITH_FOR_EVERY_VECTOR_WIDTH
bool isOpaque(const Canvas& canvas) {
    // Pixels are ANDed a block at a time, a loop the compiler vectorises, and only each block's result is
    // tested: an early exit on every pixel would keep the scan byte by byte, a sizeable share of a video
    // frame's encoding.
    constexpr std::size_t blockPixels = 256;
    const std::size_t pixelCount = canvas.byteCount() / 4;
    const std::uint8_t* bytes = canvas.rgba.data();
    for (std::size_t first = 0; first < pixelCount; first += blockPixels) {
        const std::size_t end = std::min(pixelCount, first + blockPixels);
        std::uint32_t all = 0xffffffff;
        for (std::size_t pixel = first; pixel < end; ++pixel) {
            std::uint32_t rgba;
            std::memcpy(&rgba, bytes + 4 * pixel, 4);
            all &= rgba;
        }
        if ((all & alphaMask) != alphaMask)
            return false;
    }
    return true;
}

} // namespace framesmith::imaging
