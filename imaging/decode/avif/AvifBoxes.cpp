#include "AvifBoxes.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace framesmith::imaging {

namespace {

using Bytes = std::span<const std::uint8_t>;

struct Box {
    const std::uint8_t* type;
    Bytes payload;

    bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

// The first of the boxes that fill boxes, which then hold the ones after it; none at their end or where a
// box runs past it.
std::optional<Box> takeBox(Bytes& boxes) {
    if (boxes.size() < 8)
        return std::nullopt;
    std::uint64_t size = bigEndian(boxes.data(), 4);
    std::size_t header = 8;
    if (size == 1 && boxes.size() >= 16) {
        size = bigEndian(boxes.data() + 8, 8);
        header = 16;
    } else if (size == 0) {
        size = boxes.size();
    }
    if (size < header || size > boxes.size())
        return std::nullopt;
    const Box box{boxes.data() + 4, boxes.subspan(header, size - header)};
    boxes = boxes.subspan(size);
    return box;
}

std::optional<Bytes> findBox(Bytes boxes, const char* type) {
    while (const std::optional<Box> box = takeBox(boxes))
        if (box->is(type))
            return box->payload;
    return std::nullopt;
}

// The boxes a full box holds after its version, flags and skipped bytes (an entry count).
std::optional<Bytes> childrenOf(std::optional<Bytes> fullBox, std::size_t skipped) {
    if (!fullBox || fullBox->size() < 4 + skipped)
        return std::nullopt;
    return fullBox->subspan(4 + skipped);
}

// An 'infe' of version 2 or 3 names its item's type after the item's number (2 or 4 bytes) and its
// protection index.
bool namesGrid(Bytes infe) {
    if (infe.size() < 4 || infe[0] < 2)
        return false;
    const std::size_t typeAt = 4 + (infe[0] == 2 ? 2 : 4) + 2;
    return infe.size() >= typeAt + 4 && std::memcmp(infe.data() + typeAt, "grid", 4) == 0;
}

// A version 1 'mdhd' or 'tkhd' holds its times in 8 bytes, a version 0 one in 4.
std::optional<std::uint64_t> fieldAfterTimes(std::optional<Bytes> fullBox) {
    if (!fullBox || fullBox->size() < 4)
        return std::nullopt;
    const std::size_t at = 4 + ((*fullBox)[0] == 1 ? 16 : 8);
    if (fullBox->size() < at + 4)
        return std::nullopt;
    return bigEndian(fullBox->data() + at, 4);
}

std::uint64_t entryCount(std::optional<Bytes> fullBox) {
    return fullBox && fullBox->size() >= 8 ? bigEndian(fullBox->data() + 4, 4) : 0;
}

bool describesAv1(std::optional<Bytes> sampleDescriptions) {
    std::optional<Bytes> entries = childrenOf(sampleDescriptions, 4);
    while (entries) {
        const std::optional<Box> entry = takeBox(*entries);
        if (!entry)
            return false;
        if (entry->is("av01"))
            return true;
    }
    return false;
}

bool isAuxiliary(Bytes track) {
    const std::optional<Bytes> references = findBox(track, "tref");
    return references && findBox(*references, "auxl");
}

// A frame past the runs lasts as long as the last run's frames, and every frame 1 tick without runs.
std::vector<std::uint32_t> durationsOf(Bytes timeToSample, std::uint32_t frameCount) {
    const std::uint64_t runs =
        std::min<std::uint64_t>(entryCount(timeToSample), (timeToSample.size() - 8) / 8);
    std::vector<std::uint32_t> durations;
    durations.reserve(frameCount);
    std::uint32_t delta = 1;
    for (std::uint64_t run = 0; run < runs && durations.size() < frameCount; ++run) {
        const std::uint64_t frames = bigEndian(timeToSample.data() + 8 + 8 * run, 4);
        delta = std::uint32_t(bigEndian(timeToSample.data() + 12 + 8 * run, 4));
        durations.insert(durations.end(), std::min<std::uint64_t>(frames, frameCount - durations.size()),
                         delta);
    }
    durations.resize(frameCount, delta);
    return durations;
}

std::optional<Bytes> sampleTableOf(Bytes track) {
    const std::optional<Bytes> media = findBox(track, "mdia");
    const std::optional<Bytes> information = media ? findBox(*media, "minf") : std::nullopt;
    return information ? findBox(*information, "stbl") : std::nullopt;
}

// The track libavif takes for the pictures: the first with a number, with chunks of 'av01' samples, and no
// auxiliary (alpha) track.
bool isColourTrack(Bytes track) {
    const std::optional<Bytes> samples = sampleTableOf(track);
    return samples && fieldAfterTimes(findBox(track, "tkhd")).value_or(0) != 0 &&
           entryCount(findBox(*samples, "stco")) + entryCount(findBox(*samples, "co64")) != 0 &&
           describesAv1(findBox(*samples, "stsd")) && !isAuxiliary(track);
}

std::optional<TrackTiming> timingOf(Bytes track, std::uint32_t frameCount) {
    const std::optional<Bytes> media = findBox(track, "mdia");
    const std::optional<std::uint64_t> timescale = fieldAfterTimes(findBox(*media, "mdhd"));
    const std::optional<Bytes> timeToSample = findBox(*sampleTableOf(track), "stts");
    if (!timescale || !timeToSample || timeToSample->size() < 8)
        return std::nullopt;
    return TrackTiming{*timescale, durationsOf(*timeToSample, frameCount)};
}

} // namespace

bool holdsGridItem(Bytes file) {
    const std::optional<Bytes> meta = childrenOf(findBox(file, "meta"), 0);
    const std::optional<Bytes> itemInfo = meta ? findBox(*meta, "iinf") : std::nullopt;
    // 'iinf' counts its entries in 2 bytes in version 0, in 4 after.
    std::optional<Bytes> entries =
        childrenOf(itemInfo, itemInfo && !itemInfo->empty() && (*itemInfo)[0] == 0 ? 2 : 4);
    while (entries) {
        const std::optional<Box> entry = takeBox(*entries);
        if (!entry)
            return false;
        if (entry->is("infe") && namesGrid(entry->payload))
            return true;
    }
    return false;
}

std::optional<TrackTiming> readTrackTiming(Bytes file, std::uint32_t frameCount) {
    std::optional<Bytes> boxes = findBox(file, "moov");
    while (boxes) {
        const std::optional<Box> box = takeBox(*boxes);
        if (!box)
            return std::nullopt;
        if (box->is("trak") && isColourTrack(box->payload))
            return timingOf(box->payload, frameCount);
    }
    return std::nullopt;
}

} // namespace framesmith::imaging
