#include "GifIndex.h"

#include "LzwDecoder.h"
#include "WorkerPool.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace framesmith::imaging {

namespace {

constexpr std::uint8_t extensionIntroducer = 0x21;
constexpr std::uint8_t imageSeparator = 0x2c;
constexpr std::uint8_t trailer = 0x3b;
constexpr std::uint8_t graphicControlLabel = 0xf9;
constexpr std::uint8_t applicationLabel = 0xff;
constexpr std::size_t headerSize = 6;
constexpr std::size_t screenDescriptorSize = 7;
constexpr std::size_t imageDescriptorSize = 9;

struct ControlBlock {
    Disposal disposal = Disposal::Keep;
    int transparentIndex = -1;
    std::uint32_t delayCentiseconds = 0;
};

// A bounds-checked cursor over the file's bytes.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t offset() const { return offset_; }
    std::size_t left() const { return bytes_.size() - offset_; }
    bool has(std::size_t count) const { return left() >= count; }
    std::uint8_t byteAt(std::size_t relative) const { return bytes_[offset_ + relative]; }
    int wordAt(std::size_t relative) const { return byteAt(relative) | (byteAt(relative + 1) << 8); }
    std::span<const std::uint8_t> take(std::size_t count) {
        const auto taken = bytes_.subspan(offset_, count);
        offset_ += count;
        return taken;
    }
    void skip(std::size_t count) { offset_ += std::min(count, left()); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

int tableSize(std::uint8_t packedFields) {
    return 2 << (packedFields & 0x07);
}

// Skips a chain of sub-blocks; false when the bytes end before its terminator.
bool skipSubBlocks(ByteReader& reader) {
    while (reader.has(1)) {
        const std::size_t length = reader.take(1)[0];
        if (length == 0)
            return true;
        const bool whole = reader.has(length);
        reader.skip(length);
        if (!whole)
            return false;
    }
    return false;
}

// Some early descriptions of the format gave restore-previous as 4 (the third bit) rather than 3, so browsers
// read 4 as 3; the undefined 5 to 7 keep the canvas.
Disposal disposalFrom(std::uint8_t packedFields) {
    switch ((packedFields >> 2) & 0x07) {
    case 2:
        return Disposal::ClearToTransparent;
    case 3:
    case 4:
        return Disposal::RestorePrevious;
    default:
        return Disposal::Keep;
    }
}

struct ExtensionWalk {
    std::optional<ControlBlock> control;    // set for a graphic control extension
    std::optional<std::uint32_t> loopCount; // set for a looping application extension
    bool intact = false;
};

// The NETSCAPE2.0 (or its twin ANIMEXTS1.0) application extension: a sub-block 1 holds the loop count.
std::optional<std::uint32_t> readLoopCount(const ByteReader& reader) {
    static constexpr char netscape[] = "NETSCAPE2.0";
    static constexpr char animexts[] = "ANIMEXTS1.0";
    constexpr std::size_t identifierSize = 11;
    if (!reader.has(1 + identifierSize + 4) || reader.byteAt(0) != identifierSize)
        return std::nullopt;
    const auto identifierIs = [&reader](const char* expected) {
        for (std::size_t i = 0; i < identifierSize; ++i)
            if (reader.byteAt(1 + i) != std::uint8_t(expected[i]))
                return false;
        return true;
    };
    if (!identifierIs(netscape) && !identifierIs(animexts))
        return std::nullopt;
    const std::size_t data = 1 + identifierSize;
    if (reader.byteAt(data) < 3 || (reader.byteAt(data + 1) & 0x07) != 1)
        return std::nullopt;
    return std::uint32_t(reader.wordAt(data + 2));
}

ExtensionWalk readExtension(ByteReader& reader) {
    ExtensionWalk walk;
    if (!reader.has(1))
        return walk;
    const std::uint8_t label = reader.take(1)[0];
    if (label == graphicControlLabel && reader.has(6) && reader.byteAt(0) >= 4) {
        const std::uint8_t packed = reader.byteAt(1);
        walk.control = ControlBlock{disposalFrom(packed), (packed & 0x01) ? int(reader.byteAt(4)) : -1,
                                    std::uint32_t(reader.wordAt(2))};
    } else if (label == applicationLabel) {
        walk.loopCount = readLoopCount(reader);
    }
    walk.intact = skipSubBlocks(reader);
    return walk;
}

// Browsers play a GIF without a loop count once, one with count 0 forever, and one with count n once and
// then n more times.
LoopInfo loopFrom(std::optional<std::uint32_t> stored) {
    if (!stored)
        return LoopInfo{};
    return LoopInfo{stored, *stored == 0 ? 0 : *stored + 1};
}

// A frame cut off or gone bad is kept with what arrived of it, and the animation ends there, as in browsers.
// A file that ends after a frame's last pixel lacks only its closing bytes: the frame is whole. A frame whose
// descriptor is cut off, or that is over the limits, is not kept.
enum class FrameOutcome {
    Kept,
    KeptWholeAndBytesEnd,
    KeptAndDataEnds,
    KeptAndDataBad,
    DescriptorEnds,
    OverLimits,
};

std::size_t pixelCount(const GifFrameRecord& record) {
    return std::size_t(record.width) * std::size_t(record.height);
}

FrameOutcome cutOff(std::size_t arrivedPixels, std::size_t pixels) {
    return arrivedPixels == pixels ? FrameOutcome::KeptWholeAndBytesEnd : FrameOutcome::KeptAndDataEnds;
}

struct FrameWalk {
    GifFrameRecord record;
    FrameOutcome outcome = FrameOutcome::DescriptorEnds;
};

// What the index needs while walking: the file, the limits and reusable room for checking pixel data.
struct IndexContext {
    std::span<const std::uint8_t> bytes;
    const DecodeLimits& limits;
    PixelCheck check;
    const std::atomic<bool>* stop;
    LzwDecoder lzw;
    std::vector<std::uint8_t> joinedData;
    bool checksSkipped = false;
};

bool readPalette(ByteReader& reader, GifFrameRecord& record, std::span<const std::uint8_t> bytes,
                 std::uint8_t packed) {
    if (packed & 0x80) {
        record.paletteSize = tableSize(packed);
        record.paletteOffset = reader.offset();
        if (!reader.has(std::size_t(record.paletteSize) * 3))
            return false;
        reader.skip(std::size_t(record.paletteSize) * 3);
    } else if (bytes[10] & 0x80) {
        record.paletteSize = tableSize(bytes[10]);
        record.paletteOffset = headerSize + screenDescriptorSize;
    }
    return true;
}

// Checks the pixel data's codes and moves past it; a bad code is where the frame's pixels end. A frame
// without area has nothing to decode: whatever follows its descriptor cannot damage it, so it is kept even
// when that is not pixel data.
// A frame whose codes are left unfollowed is kept as whole: decoding it later stops at a bad code just as the
// check would, and the check that follows finds where the animation ends.
FrameOutcome walkPixelData(ByteReader& reader, GifFrameRecord& record, IndexContext& context,
                           bool followCodes) {
    const std::size_t pixels = pixelCount(record);
    if (!reader.has(1))
        return cutOff(0, pixels);
    record.minimumCodeSize = reader.take(1)[0];
    record.pixelDataOffset = reader.offset();
    const bool complete = skipSubBlocks(reader);
    if (pixels == 0)
        return complete ? FrameOutcome::Kept : cutOff(0, pixels);
    if (complete && !followCodes) {
        record.hasPixelData = true;
        context.checksSkipped = true;
        return FrameOutcome::Kept;
    }
    joinSubBlocks(context.bytes, record.pixelDataOffset, context.joinedData);
    const LzwDecoder::Outcome check = context.lzw.check(context.joinedData, record.minimumCodeSize, pixels);
    record.hasPixelData = check.pixels > 0;
    if (check.corrupt)
        return FrameOutcome::KeptAndDataBad;
    return complete ? FrameOutcome::Kept : cutOff(check.pixels, pixels);
}

FrameWalk readFrame(ByteReader& reader, const ControlBlock& control, IndexContext& context,
                    bool followCodes) {
    FrameWalk walk;
    GifFrameRecord& record = walk.record;
    if (!reader.has(imageDescriptorSize))
        return walk;
    record.left = reader.wordAt(0);
    record.top = reader.wordAt(2);
    record.width = reader.wordAt(4);
    record.height = reader.wordAt(6);
    const std::uint8_t packed = reader.byteAt(8);
    reader.skip(imageDescriptorSize);
    record.interlaced = (packed & 0x40) != 0;
    record.disposal = control.disposal;
    record.transparentIndex = control.transparentIndex;
    record.delayCentiseconds = control.delayCentiseconds;
    if (std::uint64_t(record.width) * std::uint64_t(record.height) > context.limits.maxCanvasPixels) {
        walk.outcome = FrameOutcome::OverLimits;
        return walk;
    }
    if (!readPalette(reader, record, context.bytes, packed)) {
        walk.outcome = cutOff(0, pixelCount(record));
        return walk;
    }
    walk.outcome = walkPixelData(reader, record, context, followCodes);
    return walk;
}

// Whether an image descriptor follows the screen, past any extensions. A file that starts like a GIF but
// holds none (text that begins "GIF89a", say) is not a GIF image, whatever its first bytes make of the
// screen.
bool hasImageDescriptor(std::span<const std::uint8_t> bytes, std::size_t screenEnd) {
    ByteReader reader(bytes);
    reader.skip(screenEnd);
    while (reader.has(2) && reader.byteAt(0) == extensionIntroducer) {
        reader.skip(2);
        if (!skipSubBlocks(reader))
            return false;
    }
    return reader.has(1 + imageDescriptorSize) && reader.byteAt(0) == imageSeparator;
}

Result<GifIndex> readScreen(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    if (!looksLikeGif(bytes) || bytes.size() < headerSize + screenDescriptorSize)
        return Failure{ImagingError::NotDecodable, {}, "no GIF signature and screen descriptor"};
    GifIndex index;
    index.width = bytes[6] | (bytes[7] << 8);
    index.height = bytes[8] | (bytes[9] << 8);
    index.screenEnd = headerSize + screenDescriptorSize;
    if (bytes[10] & 0x80)
        index.screenEnd += std::size_t(tableSize(bytes[10])) * 3;
    if (index.screenEnd > bytes.size())
        return Failure{ImagingError::NotDecodable, {}, "the global colour table is cut off"};
    if (std::uint64_t(index.width) * std::uint64_t(index.height) > limits.maxCanvasPixels)
        return Failure{hasImageDescriptor(bytes, index.screenEnd) ? ImagingError::TooLarge
                                                                  : ImagingError::NotDecodable,
                       {},
                       "a screen over the pixel limit"};
    return index;
}

// Browsers give a screen of zero width or height the size that shows the whole first frame; a first frame
// without area has nothing to show, and sizes nothing: a screen 1056 wide and 0 high stays empty under a
// frame 0 wide and 1 high, rather than becoming a blank 1056 x 1.
Status sizeEmptyScreen(GifIndex& index, const DecodeLimits& limits) {
    if (index.width > 0 && index.height > 0)
        return Status::success();
    const GifFrameRecord& first = index.frames.front();
    if (first.width == 0 || first.height == 0)
        return {ImagingError::NotDecodable, {}, "an empty screen and a first frame without area"};
    index.width = std::max(index.width, first.left + first.width);
    index.height = std::max(index.height, first.top + first.height);
    if (index.width == 0 || index.height == 0)
        return {ImagingError::NotDecodable, {}, "an empty screen and an empty first frame"};
    if (std::uint64_t(index.width) * std::uint64_t(index.height) > limits.maxCanvasPixels)
        return {ImagingError::TooLarge, {}};
    return Status::success();
}

// Why reading blocks stopped.
enum class BlockEnd {
    Trailer,
    BlocksEnd,        // the bytes end between blocks: only the trailer is missing
    StrayTerminators, // empty sub-blocks where the trailer belongs, as some encoders leave: an end
    FrameLimit,
    Stopped,
    DataEnds,
    BadData, // a bad code, a frame too large to be real, or a byte that starts no block (browsers end there)
};

BlockEnd endOfFrame(FrameOutcome outcome) {
    switch (outcome) {
    case FrameOutcome::KeptWholeAndBytesEnd:
        return BlockEnd::BlocksEnd;
    case FrameOutcome::KeptAndDataBad:
    case FrameOutcome::OverLimits: // all but certainly a descriptor gone bad, on a screen within the limits
        return BlockEnd::BadData;
    default:
        return BlockEnd::DataEnds;
    }
}

bool isKept(FrameOutcome outcome) {
    return outcome != FrameOutcome::DescriptorEnds && outcome != FrameOutcome::OverLimits;
}

// Whether introducer and the bytes after it are empty sub-blocks up to the end or the trailer.
bool onlyStrayTerminatorsFrom(ByteReader& reader, std::uint8_t introducer) {
    if (introducer != 0)
        return false;
    while (reader.has(1) && reader.byteAt(0) == 0)
        reader.skip(1);
    return !reader.has(1) || reader.byteAt(0) == trailer;
}

BlockEnd readBlocks(ByteReader& reader, GifIndex& index, IndexContext& context) {
    ControlBlock control;
    while (reader.has(1)) {
        if (index.frames.size() >= context.limits.maxFrameCount)
            return BlockEnd::FrameLimit;
        if (context.stop && context.stop->load(std::memory_order_relaxed))
            return BlockEnd::Stopped;
        const std::uint8_t introducer = reader.take(1)[0];
        if (introducer == extensionIntroducer) {
            const ExtensionWalk extension = readExtension(reader);
            control = extension.control.value_or(control);
            // The first loop count counts, as in browsers.
            if (extension.loopCount && !index.loop.stored)
                index.loop = loopFrom(extension.loopCount);
            if (!extension.intact)
                return BlockEnd::DataEnds;
        } else if (introducer == imageSeparator) {
            const bool followCodes = context.check == PixelCheck::EveryFrame || index.frames.empty();
            const FrameWalk walk = readFrame(reader, control, context, followCodes);
            if (isKept(walk.outcome))
                index.frames.push_back(walk.record);
            if (walk.outcome != FrameOutcome::Kept)
                return endOfFrame(walk.outcome);
            control = ControlBlock{};
        } else {
            if (introducer == trailer)
                return BlockEnd::Trailer;
            return onlyStrayTerminatorsFrom(reader, introducer) ? BlockEnd::StrayTerminators
                                                                : BlockEnd::BadData;
        }
    }
    return BlockEnd::BlocksEnd;
}

// Damage is what ended the animation early against the file's will: a cut, a bad code, a frame too large to
// be real or a block that is none. The frame limit ends it too, but as a limit of this program's, not as
// damage.
std::optional<Damage> damageFrom(BlockEnd end, std::size_t framesKept) {
    if (framesKept == 0)
        return std::nullopt;
    switch (end) {
    case BlockEnd::DataEnds:
        return Damage{Damage::Cause::DataEnds, std::uint32_t(framesKept)};
    case BlockEnd::BadData:
        return Damage{Damage::Cause::BadData, std::uint32_t(framesKept)};
    default:
        return std::nullopt;
    }
}

// Frames a task checks at least: a task costs a wake-up of a worker, as much as following a few small frames'
// codes.
constexpr std::size_t leastFramesATask = 8;

// What following one frame's codes found, for the frame it belongs to.
struct FrameCheck {
    std::size_t pixels = 0;
    bool corrupt = false;
};

// Follows the codes of frames [first, end) of index, as the walk does for a whole frame.
void checkFrames(std::span<const std::uint8_t> bytes, const std::vector<GifFrameRecord>& frames,
                 std::size_t first, std::size_t end, std::vector<FrameCheck>& checks) {
    const auto lzw = std::make_unique<LzwDecoder>();
    std::vector<std::uint8_t> joined;
    for (std::size_t k = first; k < end; ++k) {
        const GifFrameRecord& record = frames[k];
        if (!record.hasPixelData) // no area: nothing to follow
            continue;
        joinSubBlocks(bytes, record.pixelDataOffset, joined);
        const LzwDecoder::Outcome outcome = lzw->check(joined, record.minimumCodeSize, pixelCount(record));
        checks[k] = FrameCheck{outcome.pixels, outcome.corrupt};
    }
}

// Follows the codes of every frame that index left unchecked, in tasks of pool; false, index unchanged, where
// one is bad: the frames after it must not have been kept.
bool checkLaterFrames(std::span<const std::uint8_t> bytes, GifIndex& index, WorkerPool& pool) {
    std::vector<GifFrameRecord>& frames = index.frames;
    std::vector<FrameCheck> checks(frames.size());
    const std::size_t tasks =
        std::clamp<std::size_t>(frames.size() / leastFramesATask, 1, 2 * std::size_t(pool.threadCount()));
    const std::size_t perTask = (frames.size() - 1 + tasks - 1) / tasks;
    TaskGroup group;
    for (std::size_t first = 1; first < frames.size(); first += perTask) {
        const std::size_t end = std::min(frames.size(), first + perTask);
        pool.submit(group, [&, first, end] { checkFrames(bytes, frames, first, end, checks); });
    }
    pool.wait(group);
    const auto corrupt = [](const FrameCheck& check) { return check.corrupt; };
    if (std::any_of(checks.begin() + 1, checks.end(), corrupt))
        return false;
    for (std::size_t k = 1; k < frames.size(); ++k)
        if (frames[k].hasPixelData)
            frames[k].hasPixelData = checks[k].pixels > 0;
    index.laterFramesUnchecked = false;
    return true;
}

} // namespace

bool looksLikeGif(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= headerSize && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' &&
           bytes[3] == '8' && (bytes[4] == '7' || bytes[4] == '9') && bytes[5] == 'a';
}

void joinSubBlocks(std::span<const std::uint8_t> bytes, std::size_t offset,
                   std::vector<std::uint8_t>& joined) {
    joined.clear();
    while (offset < bytes.size()) {
        const std::size_t length = bytes[offset++];
        if (length == 0)
            return;
        const std::size_t available = std::min(length, bytes.size() - offset);
        joined.insert(joined.end(), bytes.begin() + std::ptrdiff_t(offset),
                      bytes.begin() + std::ptrdiff_t(offset + available));
        offset += available;
    }
}

Result<GifIndex> indexGif(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, PixelCheck check,
                          const std::atomic<bool>* stop) {
    Result<GifIndex> screen = readScreen(bytes, limits);
    if (!screen)
        return screen;
    GifIndex& index = screen.value();
    ByteReader reader(bytes);
    reader.skip(index.screenEnd);
    IndexContext context{bytes, limits, check, stop, {}, {}};
    const BlockEnd end = readBlocks(reader, index, context);
    if (end == BlockEnd::Stopped)
        return Failure{ImagingError::NotDecodable, {}, "the walk was stopped"};
    index.laterFramesUnchecked = context.checksSkipped;
    index.damage = damageFrom(end, index.frames.size());
    // Browsers show nothing of a file without any image, or whose only frame has no area, rather than a blank
    // screen; nor of a damaged one of which no pixel arrived.
    if (index.frames.empty())
        return Failure{ImagingError::NotDecodable, {}, "no image in the file"};
    const GifFrameRecord& first = index.frames.front();
    if (index.frames.size() == 1 && (first.width == 0 || first.height == 0))
        return Failure{ImagingError::NotDecodable, {}, "the only frame has no area"};
    if (index.frames.size() == 1 && !first.hasPixelData && index.damage)
        return Failure{ImagingError::NotDecodable, {}, "the data breaks off before any pixel of frame 1"};
    if (Status sized = sizeEmptyScreen(index, limits); !sized)
        return sized;
    return screen;
}

Result<GifIndex> indexGifOnPool(std::span<const std::uint8_t> bytes, const DecodeLimits& limits,
                                WorkerPool& pool) {
    Result<GifIndex> index = indexGif(bytes, limits, PixelCheck::FirstFrame);
    if (!index || !index.value().laterFramesUnchecked || checkLaterFrames(bytes, index.value(), pool))
        return index;
    return indexGif(bytes, limits, PixelCheck::EveryFrame);
}

} // namespace framesmith::imaging
