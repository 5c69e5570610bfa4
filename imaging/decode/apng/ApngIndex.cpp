/*
 * Turns the bytes of an animated PNG into an index: the header with its palette, the loop count,
 * and for each frame its placement and the spans of the file that hold its compressed data.
 * indexApng() reads IHDR, then hands the chunks that follow one at a time to a walk that gathers a
 * frame from its fcTL and the IDAT or fdAT chunks after it. Each gathered frame is inflated once
 * to count the rows that can be drawn, and nothing is composed. A failure gives up the whole file,
 * while damage ends the reading and keeps the frames found before it.
 */
#include "ApngIndex.h"

#include "ByteOrder.h"
#include "Canvas.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace framesmith::imaging {

namespace {

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t chunkHeaderSize = 8;
constexpr std::size_t crcSize = 4;
// The largest length PNG allows, 2^31 - 1. It bounds width and height as well, which is why they
// can be cast to int later.
constexpr std::uint32_t largestChunk = 0x7fffffff;
constexpr std::size_t headerLength = 13;
constexpr std::size_t animationControlLength = 8;
constexpr std::size_t frameControlLength = 26;
// fcTL and fdAT data both begin with a sequence number of this size; IDAT has none.
constexpr std::size_t sequenceLength = 4;

// Packs the letters in the order bigEndian32() reads them from the file, so that "IHDR" gives
// 0x49484452 and types compare as plain integers, also as case labels. The inner casts keep a
// signed char from spreading its sign over the higher bytes.
constexpr std::uint32_t chunkType(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}
constexpr std::uint32_t IHDR = chunkType("IHDR");
constexpr std::uint32_t PLTE = chunkType("PLTE");
constexpr std::uint32_t tRNS = chunkType("tRNS");
constexpr std::uint32_t acTL = chunkType("acTL");
constexpr std::uint32_t fcTL = chunkType("fcTL");
constexpr std::uint32_t IDAT = chunkType("IDAT");
constexpr std::uint32_t fdAT = chunkType("fdAT");
constexpr std::uint32_t IEND = chunkType("IEND");

// A chunk as far as it arrived: a file cut off inside it still gives the data that is there.
struct Chunk {
    std::uint32_t type = 0;
    // Counted from the start of the file, not from the chunk's header.
    std::size_t dataOffset = 0;
    std::size_t length = 0;  // as declared
    std::size_t arrived = 0; // data bytes present
    bool whole = false;      // data and CRC present, and the length is a valid one
    bool crcMatches = false;

    std::span<const std::uint8_t> data(std::span<const std::uint8_t> file) const {
        return file.subspan(dataOffset, arrived);
    }
};

// Steps from chunk to chunk by the declared lengths. The offset must not lie past the end of the
// bytes, since what is left is found by unsigned subtraction; both users start right after a
// signature they have checked.
class ChunkReader {
  public:
    ChunkReader(std::span<const std::uint8_t> bytes, std::size_t offset) : bytes_(bytes), offset_(offset) {}

    // The next chunk, or none when not even its length and type arrived.
    std::optional<Chunk> next() {
        if (bytes_.size() - offset_ < chunkHeaderSize)
            return std::nullopt;
        Chunk chunk;
        chunk.length = bigEndian32(bytes_.data() + offset_);
        chunk.type = bigEndian32(bytes_.data() + offset_ + 4);
        chunk.dataOffset = offset_ + chunkHeaderSize;
        const std::size_t left = bytes_.size() - chunk.dataOffset;
        chunk.arrived = std::min(chunk.length, left);
        // The limit is tested first, so that adding the CRC's size cannot overflow even where
        // size_t has 32 bits. A chunk that declares 13 bytes needs 17 left after its header.
        chunk.whole = chunk.length <= largestChunk && left >= chunk.length + crcSize;
        if (chunk.whole) {
            const std::uint32_t stored = bigEndian32(bytes_.data() + chunk.dataOffset + chunk.length);
            // The CRC covers the type and the data but not the length, so it starts four bytes
            // into the header and runs over length + 4 bytes.
            chunk.crcMatches = libdeflate_crc32(0, bytes_.data() + offset_ + 4, chunk.length + 4) == stored;
            offset_ = chunk.dataOffset + chunk.length + crcSize;
        } else {
            // Without a whole chunk there is no telling where the next one starts, so the
            // following call finds no bytes left and returns none.
            offset_ = bytes_.size();
        }
        return chunk;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_;
};

// The pairs of colour type and bit depth that PNG defines; a palette image (type 3) stops at 8
// bits, as its palette has at most 256 entries.
bool validDepth(int colourType, int depth) {
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

Result<PngHeader> readHeader(std::span<const std::uint8_t> file, const std::optional<Chunk>& chunk,
                             const DecodeLimits& limits) {
    // A bad CRC is fatal here, unlike in the chunks after it, because every later size and bound
    // rests on these fields. The tests for a whole chunk and the exact length also make the fixed
    // offsets below lie inside the file.
    if (!chunk || chunk->type != IHDR || !chunk->whole || !chunk->crcMatches || chunk->length != headerLength)
        return Failure{
            ImagingError::NotDecodable, {}, "IHDR missing, cut off, of the wrong length or with a bad CRC"};
    const std::uint8_t* data = file.data() + chunk->dataOffset;
    const std::uint32_t width = bigEndian32(data);
    const std::uint32_t height = bigEndian32(data + 4);
    PngHeader header;
    header.bitDepth = data[8];
    header.colourType = data[9];
    header.interlaced = data[12] == 1;
    if (width == 0 || height == 0 || width > largestChunk || height > largestChunk ||
        !validDepth(header.colourType, header.bitDepth) || data[10] != 0 || data[11] != 0 || data[12] > 1)
        return Failure{
            ImagingError::NotDecodable, {}, "IHDR: a size, depth, colour type or method out of range"};
    // Both factors are below 2^31 by now, so the 64-bit product cannot overflow.
    if (std::uint64_t(width) * std::uint64_t(height) > limits.maxCanvasPixels)
        return Failure{ImagingError::TooLarge, {}};
    header.width = int(width);
    header.height = int(height);
    // Entries that a short PLTE does not fill stay opaque black.
    header.palette.fill(packRgba(0, 0, 0, 255));
    return header;
}

// Browsers play an APNG num_plays times, 0 meaning forever.
LoopInfo loopFrom(std::uint32_t plays) {
    return LoopInfo{plays, plays};
}

// Only 0 reaches the default: frameControlIsSound() refuses values above 2 before it asks.
Disposal disposalFrom(std::uint8_t op) {
    switch (op) {
    case 1:
        return Disposal::ClearToTransparent;
    case 2:
        return Disposal::RestorePrevious;
    default:
        return Disposal::Keep;
    }
}

// The walk over the chunks after IHDR, one chunk at a time, with the frame whose data is being gathered.
class ApngWalk {
  public:
    // Keeps references to the limits and the index and a view of the file, so all three must
    // outlive the walk. The index must already hold the header, which frames are checked against.
    ApngWalk(std::span<const std::uint8_t> file, const DecodeLimits& limits, ApngIndex& index)
        : file_(file), limits_(limits), index_(index) {}

    // Takes the next chunk, or the end of the bytes (none); false once reading stops.
    bool take(const std::optional<Chunk>& chunk);
    const std::optional<Failure>& failure() const { return failure_; }
    // Says how many warnings were left untold, once the walk is over.
    void countUntoldWarnings();

  private:
    // Why gathering a frame stopped: another chunk or IEND closed it, the bytes ran out, or a
    // chunk of its own was out of sequence. finishFrame() needs this to name the cause of damage.
    enum class FrameEnd { Normally, FileEnds, BadChunk };

    bool endOfBytes();
    bool endOfFile();
    bool framesMissing() const;
    void readPalette(const Chunk& chunk);
    void readTransparency(const Chunk& chunk);
    void readAnimationControl(const Chunk& chunk);
    bool startFrame(const Chunk& chunk);
    bool addFrameData(const Chunk& chunk);
    bool frameControlIsSound(const Chunk& chunk, FrameInfo& info);
    void finishFrame(FrameEnd end);
    bool stopWith(Damage::Cause cause, std::uint32_t frameNumber);
    void warn(std::string warning);
    bool sequenceFollows(const std::uint8_t* data);

    std::span<const std::uint8_t> file_;
    const DecodeLimits& limits_;
    ApngIndex& index_;
    std::optional<Failure> failure_;
    // None until a sound acTL is read; startFrame() then wants zero frames and ends the walk at
    // the first fcTL.
    std::optional<std::uint32_t> declaredFrames_;
    // Set by the first IDAT, whether or not it is part of the animation. From then on PLTE, tRNS
    // and acTL are ignored, and a new frame takes its data from fdAT.
    bool seenImageData_ = false;
    // One count runs through fcTL and fdAT together, in file order.
    std::uint32_t nextSequence_ = 0;
    std::optional<ApngFrameRecord> pending_;
    bool pendingIsDefaultImage_ = false;
    std::size_t untoldWarnings_ = 0;
    bool pendingCrcNoted_ = false; // a bad CRC in the frame being gathered was told of
    // Made when the first frame is finished rather than with the walk, so that it gets the header
    // with the palette and transparency read by then; later frames reuse it.
    std::unique_ptr<PngFrameReader> reader_;
};

bool ApngWalk::take(const std::optional<Chunk>& chunk) {
    if (!chunk)
        return endOfBytes();
    // These types are handled before the tests for a whole chunk and a good CRC, because cut-off
    // or mismatched image data can still give rows, and IEND ends the file by its type alone.
    switch (chunk->type) {
    case IEND:
        return endOfFile();
    case fcTL:
        return startFrame(*chunk);
    case IDAT:
    case fdAT:
        return addFrameData(*chunk);
    default:
        break;
    }
    if (!chunk->whole)
        return endOfBytes();
    if (!chunk->crcMatches) {
        // A damaged chunk the animation does not use is passed over, as libpng passes over ancillary ones;
        // a damaged palette leaves a palette image without colours.
        if (chunk->type == PLTE && index_.header.colourType == 3 && !seenImageData_)
            failure_ = Failure{ImagingError::NotDecodable, {}, "PLTE has a bad CRC"};
        return !failure_;
    }
    if (chunk->type == PLTE && !seenImageData_)
        readPalette(*chunk);
    else if (chunk->type == tRNS && !seenImageData_)
        readTransparency(*chunk);
    else if (chunk->type == acTL && !seenImageData_ && !declaredFrames_)
        readAnimationControl(*chunk);
    return !failure_;
}

// The file ends without IEND: the frame being gathered keeps what arrived of it, and frames acTL counts
// that did not come were cut off.
bool ApngWalk::endOfBytes() {
    if (pending_)
        finishFrame(FrameEnd::FileEnds);
    // Asked after finishFrame(), which may have added the last frame or set damage of its own that
    // must not be overwritten. Frame numbers count from 1: with three frames indexed of five
    // declared, the damage is at frame 4.
    if (!index_.damage && !failure_ && framesMissing())
        stopWith(Damage::Cause::DataEnds, std::uint32_t(index_.frames.size()) + 1);
    return false;
}

// IEND: the file is whole, so frames acTL counts that are not there were never written, and browsers show
// the ones that are without complaint.
bool ApngWalk::endOfFile() {
    if (pending_)
        finishFrame(FrameEnd::Normally);
    if (!index_.damage && !failure_ && framesMissing())
        warn("acTL declares " + std::to_string(*declaredFrames_) + " frames, the file holds " +
             std::to_string(index_.frames.size()));
    return false;
}

// Frames left out because of maxFrameCount are not missing: with a limit of 100 and 500 declared,
// an index of 100 frames is complete.
bool ApngWalk::framesMissing() const {
    return declaredFrames_ && index_.frames.size() < *declaredFrames_ &&
           index_.frames.size() < limits_.maxFrameCount;
}

void ApngWalk::readPalette(const Chunk& chunk) {
    const std::size_t entries = chunk.length / 3;
    // Outside palette images the colours are not needed, so a PLTE of a wrong length is passed
    // over there and fails the file only for colour type 3.
    if (chunk.length % 3 != 0 || entries == 0 || entries > 256) {
        if (index_.header.colourType == 3)
            failure_ = Failure{ImagingError::NotDecodable, {}, "PLTE length is not 1 to 256 entries"};
        return;
    }
    const std::uint8_t* data = file_.data() + chunk.dataOffset;
    for (std::size_t entry = 0; entry < entries; ++entry, data += 3)
        index_.header.palette[entry] = packRgba(data[0], data[1], data[2], 255);
    index_.header.hasPalette = true;
}

// tRNS before PLTE, or of the wrong size, is ignored, as libpng ignores it.
void ApngWalk::readTransparency(const Chunk& chunk) {
    PngHeader& header = index_.header;
    const std::uint8_t* data = file_.data() + chunk.dataOffset;
    if (header.colourType == 3 && header.hasPalette) {
        // Writes only the alpha byte of each packed colour; entries past the end of the chunk keep
        // the 255 that readPalette() gave them.
        for (std::size_t entry = 0; entry < std::min<std::size_t>(chunk.length, 256); ++entry)
            reinterpret_cast<std::uint8_t*>(&header.palette[entry])[3] = data[entry];
    } else if (header.colourType == 0 && chunk.length == 2) {
        // The single grey sample is repeated three times, so that the key has the same form for
        // grey and RGB images.
        const std::uint16_t grey = bigEndian16(data);
        header.colourKey = std::array<std::uint16_t, 3>{grey, grey, grey};
    } else if (header.colourType == 2 && chunk.length == 6) {
        header.colourKey =
            std::array<std::uint16_t, 3>{bigEndian16(data), bigEndian16(data + 2), bigEndian16(data + 4)};
    }
}

void ApngWalk::readAnimationControl(const Chunk& chunk) {
    // A wrong length leaves declaredFrames_ unset, so a later acTL can still be taken.
    if (chunk.length != animationControlLength)
        return;
    const std::uint8_t* data = file_.data() + chunk.dataOffset;
    declaredFrames_ = bigEndian32(data);
    index_.loop = loopFrom(bigEndian32(data + 4));
}

// Moves the count on with each call, so it must be called exactly once for each fcTL and fdAT, in
// file order. A first frame in IDAT and a second in two fdAT chunks number fcTL 0, fcTL 1, fdAT 2,
// fdAT 3.
bool ApngWalk::sequenceFollows(const std::uint8_t* data) {
    return bigEndian32(data) == nextSequence_++;
}

// Fills info only when it returns true. The length is tested before the sequence number is read,
// which keeps all the reads below inside the chunk.
bool ApngWalk::frameControlIsSound(const Chunk& chunk, FrameInfo& info) {
    if (chunk.length != frameControlLength || !sequenceFollows(file_.data() + chunk.dataOffset))
        return false;
    const std::uint8_t* data = file_.data() + chunk.dataOffset + sequenceLength;
    const std::uint32_t width = bigEndian32(data);
    const std::uint32_t height = bigEndian32(data + 4);
    const std::uint32_t left = bigEndian32(data + 8);
    const std::uint32_t top = bigEndian32(data + 12);
    const std::uint8_t disposeOp = data[20];
    const std::uint8_t blendOp = data[21];
    const PngHeader& header = index_.header;
    // Summed in 64 bits: in 32 bits a left of 0xffffffff and a width of 2 would wrap round to 1
    // and pass as inside the canvas.
    if (width == 0 || height == 0 || std::uint64_t(left) + width > std::uint64_t(header.width) ||
        std::uint64_t(top) + height > std::uint64_t(header.height) || disposeOp > 2 || blendOp > 1)
        return false;
    // The default image, when it is the first frame, fills the canvas.
    if (!seenImageData_ &&
        (left != 0 || top != 0 || int(width) != header.width || int(height) != header.height))
        return false;
    const std::uint16_t delayNumerator = bigEndian16(data + 16);
    // A denominator of 0 stands for hundredths of a second: a delay of 5 over 0 becomes 5/100 s,
    // 50 ms.
    const std::uint16_t delayDenominator = bigEndian16(data + 18);
    info = FrameInfo{int(left),
                     int(top),
                     int(width),
                     int(height),
                     delayNumerator,
                     delayDenominator == 0 ? 100u : delayDenominator,
                     disposalFrom(disposeOp),
                     blendOp == 0 ? Blend::Source : Blend::Over};
    // "If the first fcTL chunk uses a dispose_op of APNG_DISPOSE_OP_PREVIOUS it should be treated as
    // APNG_DISPOSE_OP_BACKGROUND."
    if (index_.frames.empty() && info.disposal == Disposal::RestorePrevious)
        info.disposal = Disposal::ClearToTransparent;
    return true;
}

bool ApngWalk::startFrame(const Chunk& chunk) {
    if (!chunk.whole)
        return endOfBytes();
    // The frame before is finished first, because the number of frames kept decides below whether
    // another is wanted and what number it gets.
    if (pending_)
        finishFrame(FrameEnd::Normally);
    if (index_.damage || failure_)
        return false;
    // Frames past the ones acTL announces, or past the limit, are not read.
    const std::size_t wanted = std::min<std::size_t>(declaredFrames_.value_or(0), limits_.maxFrameCount);
    if (index_.frames.size() >= wanted)
        return false;
    // The work bound holds before a frame's data is inflated to check it, not only once the index is made.
    const std::uint64_t canvasPixels =
        std::uint64_t(index_.header.width) * std::uint64_t(index_.header.height);
    // Counts a whole canvas for each frame however small its rectangle is. With a canvas of 1000 x
    // 1000 and a limit of 10,000,000 pixels, the eleventh frame fails the file.
    if ((index_.frames.size() + 1) * canvasPixels > limits_.maxTotalPixels) {
        failure_ = Failure{ImagingError::TooLarge, {}};
        return false;
    }
    FrameInfo info;
    if (!chunk.crcMatches || !frameControlIsSound(chunk, info))
        return stopWith(Damage::Cause::BadData, std::uint32_t(index_.frames.size()) + 1);
    pending_ = ApngFrameRecord{info, {}, 0};
    // An fcTL ahead of the first IDAT makes the default image the first frame; after it, the
    // frame's data must come in fdAT.
    pendingIsDefaultImage_ = !seenImageData_;
    pendingCrcNoted_ = false;
    return true;
}

bool ApngWalk::addFrameData(const Chunk& chunk) {
    const bool defaultImage = chunk.type == IDAT;
    if (defaultImage)
        seenImageData_ = true;
    // The kind of chunk must match the kind of frame: an IDAT met while an fdAT frame is gathered
    // is skipped, and an fdAT met while the default image is gathered ends the reading.
    const bool belongsToPending = pending_ && pendingIsDefaultImage_ == defaultImage;
    if (!belongsToPending) {
        if (!chunk.whole)
            return endOfBytes();
        // An IDAT that is not part of the animation is not shown; frame data without its fcTL is broken.
        if (defaultImage)
            return true;
        if (pending_)
            finishFrame(FrameEnd::Normally);
        // This comes out false either way, as stopWith() returns false; the tests before it keep
        // damage or a failure already recorded from being replaced.
        return !index_.damage && !failure_ &&
               stopWith(Damage::Cause::BadData, std::uint32_t(index_.frames.size()) + 1);
    }
    // A cut-off chunk also has crcMatches false, though its CRC was never compared, hence the test
    // for a whole one.
    if (chunk.whole && !chunk.crcMatches && !pendingCrcNoted_) {
        warn("frame " + std::to_string(index_.frames.size() + 1) + ": " +
             (defaultImage ? "an IDAT" : "an fdAT") + " has a bad CRC; its data is used, as browsers use it");
        pendingCrcNoted_ = true;
    }
    const std::size_t skipped = defaultImage ? 0 : sequenceLength;
    // A chunk cut off inside its sequence number has no image data to give, and the subtraction
    // below would wrap round.
    if (chunk.arrived >= skipped) {
        if (!defaultImage && !sequenceFollows(file_.data() + chunk.dataOffset)) {
            finishFrame(FrameEnd::BadChunk);
            return false;
        }
        // Only the place is recorded, nothing is copied: an fdAT whose data is 1004 bytes at
        // offset 5000 gives 1000 bytes at 5004. A frame spread over several chunks gets a span for
        // each, in file order.
        pending_->data.push_back(DataSpan{chunk.dataOffset + skipped, chunk.arrived - skipped});
    }
    // For a cut-off chunk, endOfBytes() finishes the frame with the part just added and stops the
    // walk.
    return chunk.whole || endOfBytes();
}

// Checks the gathered frame's image data; the frame is kept when any of its rows can be drawn.
void ApngWalk::finishFrame(FrameEnd end) {
    // Needs a pending frame. It is taken out at once, so that no way out of here leaves it to be
    // finished a second time.
    ApngFrameRecord record = std::move(*pending_);
    pending_.reset();
    // Tested only now, because PLTE may still come between the first fcTL and the image data.
    if (index_.header.colourType == 3 && !index_.header.hasPalette) {
        failure_ = Failure{ImagingError::NotDecodable, {}, "a palette image without PLTE"};
        return;
    }
    if (!reader_)
        reader_ = std::make_unique<PngFrameReader>(index_.header);
    const FrameDataCheck check = reader_->check(file_, record.data, record.info.width, record.info.height);
    record.drawableRows = check.drawableRows;
    const bool kept = check.drawableRows > 0;
    if (kept)
        index_.frames.push_back(std::move(record));
    if (kept && check.checksumMismatch)
        warn("frame " + std::to_string(index_.frames.size()) +
             ": the Adler-32 of its data does not match; every row inflated and is shown");
    // A kept frame is already in the count and a dropped one is not: after two earlier frames,
    // both 3 + 0 and 2 + 1 name frame 3.
    const std::uint32_t frameNumber = std::uint32_t(index_.frames.size()) + (kept ? 0 : 1);
    if (end == FrameEnd::BadChunk || check.end == FrameDataCheck::End::BadData)
        stopWith(Damage::Cause::BadData, frameNumber);
    else if (check.end == FrameDataCheck::End::DataEnds)
        stopWith(end == FrameEnd::FileEnds ? Damage::Cause::DataEnds : Damage::Cause::BadData, frameNumber);
}

// Returns false so that a caller can record the damage and stop the walk in one return statement.
bool ApngWalk::stopWith(Damage::Cause cause, std::uint32_t frameNumber) {
    index_.damage = Damage{cause, frameNumber};
    return false;
}

// A file damaged throughout would say the same of each of thousands of frames: the first few are told.
void ApngWalk::warn(std::string warning) {
    constexpr std::size_t mostWarnings = 8;
    if (index_.warnings.size() < mostWarnings)
        index_.warnings.push_back(std::move(warning));
    else
        ++untoldWarnings_;
}

// To be called once, after the last warn(): of 20 warnings, eight are kept and this adds a ninth
// line, "and 12 more of these".
void ApngWalk::countUntoldWarnings() {
    if (untoldWarnings_ > 0)
        index_.warnings.push_back("and " + std::to_string(untoldWarnings_) + " more of these");
}

} // namespace

bool looksLikePng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof signature && std::memcmp(bytes.data(), signature, sizeof signature) == 0;
}

// Looks for a sound acTL that announces at least one frame ahead of the first IDAT. The start of a
// file is enough if it reaches past that chunk; an acTL with a bad CRC is passed over and the
// search goes on.
bool looksLikeApng(std::span<const std::uint8_t> bytes) {
    if (!looksLikePng(bytes))
        return false;
    ChunkReader chunks(bytes, sizeof signature);
    while (const std::optional<Chunk> chunk = chunks.next()) {
        if (chunk->type == IDAT || !chunk->whole)
            return false;
        if (chunk->type == acTL && chunk->crcMatches && chunk->length == animationControlLength)
            return bigEndian32(bytes.data() + chunk->dataOffset) > 0;
    }
    return false;
}

Result<ApngIndex> indexApng(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    if (!looksLikePng(bytes))
        return Failure{ImagingError::NotDecodable, {}, "no PNG signature"};
    ChunkReader chunks(bytes, sizeof signature);
    Result<PngHeader> header = readHeader(bytes, chunks.next(), limits);
    if (!header)
        return header.failure();
    ApngIndex index;
    index.header = header.value();
    ApngWalk walk(bytes, limits, index);
    // take() does all the work. At the end of the bytes next() gives none, for which take()
    // returns false, so the loop ends even without IEND.
    while (walk.take(chunks.next())) {
    }
    walk.countUntoldWarnings();
    // A failure outweighs frames already indexed, and is reported ahead of the general message for
    // a file without frames. An index that is returned holds at least one frame.
    if (walk.failure())
        return *walk.failure();
    if (index.frames.empty())
        return Failure{ImagingError::NotDecodable, {}, "no frame with image data that inflates"};
    return index;
}

} // namespace framesmith::imaging
