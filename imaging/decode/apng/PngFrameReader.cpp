/*
 * Turns the compressed image data of one PNG frame, which lies in spans of the file, into
 * unfiltered rows and those into 8-bit RGBA. The data is first joined and inflated in one
 * libdeflate call; where that fails, the same rows are pulled one at a time from a zlib stream.
 * Both ways walk the passes in stored order, so a plain frame is simply an interlaced one with a
 * single pass. Checking only counts the rows that arrive, while decoding hands each row to a sink
 * that expands it. The buffers, the zlib stream and the decompressor are kept between calls, so
 * calls on one reader must not overlap.
 */
#include "PngFrameReader.h"

#include "PaethPredictor.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace framesmith::imaging {

namespace {

// A frame's rows as stored: the whole frame, or one of the seven Adam7 passes.
struct PassGeometry {
    // Frame position of the pass's first pixel, then the distance between its neighbours: {4, 0,
    // 8, 8} holds columns 4, 12, 20 of rows 0, 8, 16.
    int firstX;
    int firstY;
    int stepX;
    int stepY;
};
constexpr PassGeometry wholeFrame[] = {{0, 0, 1, 1}};
// The order is the order of the passes in the data, so it decides which bytes belong to which
// pass.
constexpr PassGeometry adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::span<const PassGeometry> passesOf(const PngHeader& header) {
    return header.interlaced ? std::span<const PassGeometry>(adam7)
                             : std::span<const PassGeometry>(wholeFrame);
}

// Counts the positions first, first + step and so on that lie below size, rounding up: size 13,
// first 4, step 8 gives (9 + 7) / 8 = 2, columns 4 and 12. A frame that ends before first has
// none.
int passExtent(int size, int first, int step) {
    return size > first ? (size - first + step - 1) / step : 0;
}

// Pixels under 8 bits are packed and a row ends on a whole byte: 3 pixels of 4 bits take (12 + 7)
// / 8 = 2 bytes. Widening before the product keeps a very wide row from overflowing int.
std::size_t rowBytesOf(int passWidth, int bitsPerPixel) {
    return (std::size_t(passWidth) * std::size_t(bitsPerPixel) + 7) / 8;
}

// Calls visit(pass, passWidth, passHeight, rowBytes) for each pass of a width x height frame that holds
// rows, in stored order, while it returns true; rowBytes leaves out the filter type byte.
template <class Visit>
void forEachPass(const PngHeader& header, int bitsPerPixel, int width, int height, Visit&& visit) {
    for (const PassGeometry& pass : passesOf(header)) {
        const int passWidth = passExtent(width, pass.firstX, pass.stepX);
        const int passHeight = passExtent(height, pass.firstY, pass.stepY);
        // An empty pass has no bytes in the data, not even filter types, so it must be skipped: a
        // frame 4 pixels wide has nothing in the second pass, which starts at column 4.
        if (passWidth > 0 && passHeight > 0 &&
            !visit(pass, passWidth, passHeight, rowBytesOf(passWidth, bitsPerPixel)))
            return;
    }
}

// Undoes the row filter in place; previous is the unfiltered row above (zeros for a pass's first row).
void unfilterRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
                 std::size_t unit) {
    // Sums are kept modulo 256, so 200 + 100 gives 44. Bytes are undone from left to right because
    // row[i - unit] must already be unfiltered when it is used.
    switch (filter) {
    case 1:
        // The first pixel has no left neighbour, which counts as zero, so its bytes stay as they
        // are.
        for (std::size_t i = unit; i < length; ++i)
            row[i] = std::uint8_t(row[i] + row[i - unit]);
        break;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = std::uint8_t(row[i] + previous[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= unit ? row[i - unit] : 0;
            // The sum is taken in int, so its ninth bit survives the halving: 200 and 101 average
            // to 150.
            row[i] = std::uint8_t(row[i] + ((left + previous[i]) >> 1));
        }
        break;
    case 4:
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t left = i >= unit ? row[i - unit] : 0;
            const std::uint8_t upperLeft = i >= unit ? previous[i - unit] : 0;
            row[i] = std::uint8_t(row[i] + paethPredictor(left, previous[i], upperLeft));
        }
        break;
    // Type 0 stores the row as it is; the callers turn away types above 4 before they get here.
    default:
        break;
    }
}

// The factors map the largest sample of each depth to 255 (1 * 255, 3 * 85, 15 * 17), so full
// white stays full white. The default takes 16-bit samples: 0x80FF becomes 0x80.
std::uint8_t scaleToByte(unsigned sample, int bitDepth) {
    switch (bitDepth) {
    case 1:
        return std::uint8_t(sample * 255);
    case 2:
        return std::uint8_t(sample * 85);
    case 4:
        return std::uint8_t(sample * 17);
    case 8:
        return std::uint8_t(sample);
    default:
        return std::uint8_t(sample >> 8);
    }
}

} // namespace

// Samples stored per pixel; a palette image (type 3) stores one, the index.
int channelsOf(int colourType) {
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    default:
        return 4;
    }
}

// zlib fed a frame's spans in turn, giving out exactly the bytes asked for.
class PngFrameReader::Inflater {
  public:
    Inflater() {
        if (inflateInit(&stream_) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }

    // Must come before the first read() of a frame. The reset keeps zlib's allocations, and
    // clearing avail_in drops what was left of the last frame's span. The vector is held by
    // pointer, so it must outlive the reads that follow.
    void start(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data) {
        inflateReset(&stream_);
        stream_.avail_in = 0;
        file_ = file;
        data_ = &data;
        nextSpan_ = 0;
        ended_ = false;
        mismatch_ = false;
    }

    // Input left over from one call stays in stream_, so the next row goes on in the middle of a
    // span.
    FrameDataCheck::End read(std::uint8_t* out, std::size_t length) {
        stream_.next_out = out;
        stream_.avail_out = uInt(length);
        // A stream that ends on the very byte that fills out still gives Complete; ended_ matters
        // only when more bytes are wanted.
        while (stream_.avail_out > 0) {
            if (ended_)
                return FrameDataCheck::End::BadData; // the stream ended before the frame's last row
            if (stream_.avail_in == 0 && !takeSpan())
                return FrameDataCheck::End::DataEnds;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            // A bad trailer counts as an ordinary end, as the rows are already out. Z_BUF_ERROR
            // with no input left means only that zlib wants more, which the next turn fetches from
            // the next span.
            if (status == Z_STREAM_END || trailerMismatch(status))
                ended_ = true;
            else if (status != Z_OK && !(status == Z_BUF_ERROR && stream_.avail_in == 0))
                return FrameDataCheck::End::BadData;
        }
        return FrameDataCheck::End::Complete;
    }

    // Inflates what follows the rows read, to the end of the stream or of a little more data, to learn
    // whether the Adler-32 after it matches; data past the rows is not the frame's, so it is only looked at.
    bool checksumMismatch() {
        // Bounds the work on a stream that inflates far past its frame: 256 rounds of 4096 bytes
        // look at no more than 1 MiB.
        constexpr int mostRounds = 256;
        std::uint8_t scratch[4096];
        for (int round = 0; round < mostRounds && !ended_; ++round) {
            stream_.next_out = scratch;
            stream_.avail_out = sizeof scratch;
            // Data that stops before its checksum leaves mismatch_ false: a missing trailer is not
            // a wrong one.
            if (stream_.avail_in == 0 && !takeSpan())
                break;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status == Z_STREAM_END || trailerMismatch(status))
                ended_ = true;
            else if (status != Z_OK)
                break;
        }
        return mismatch_;
    }

  private:
    // zlib checks the Adler-32 once every byte of the data was given out, so a mismatch takes nothing away.
    bool trailerMismatch(int status) {
        // zlib returns Z_DATA_ERROR for corrupt data as well, so only the message tells a wrong
        // checksum from it.
        if (status == Z_DATA_ERROR && stream_.msg && std::strcmp(stream_.msg, "incorrect data check") == 0)
            mismatch_ = true;
        return mismatch_;
    }

    // Points zlib at the next span that holds bytes, and returns false when none is left. Empty
    // spans are passed over, as inflate() could make no progress on them. Spans must lie inside
    // the file.
    bool takeSpan() {
        while (nextSpan_ < data_->size()) {
            const DataSpan span = (*data_)[nextSpan_++];
            if (span.size == 0)
                continue;
            // The cast only suits zlib's pointer type; inflate() does not write to its input.
            stream_.next_in = const_cast<Bytef*>(file_.data() + span.offset);
            stream_.avail_in = uInt(span.size);
            return true;
        }
        return false;
    }

    // Zeroed because inflateInit() reads the allocator fields, where null selects zlib's own.
    z_stream stream_{};
    std::span<const std::uint8_t> file_;
    const std::vector<DataSpan>* data_ = nullptr;
    std::size_t nextSpan_ = 0;
    // Set at the stream's end or at a bad checksum; from then until start(), inflate() is not
    // called again.
    bool ended_ = false;
    bool mismatch_ = false;
};

void PngFrameReader::DecompressorDeleter::operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
}

// The header is copied, so the caller's need not outlive the reader. Truecolour at 16 bits gives 3
// * 16 = 48 bits per pixel.
PngFrameReader::PngFrameReader(const PngHeader& header)
    : header_(header), bitsPerPixel_(channelsOf(header.colourType) * header.bitDepth),
      inflater_(std::make_unique<Inflater>()) {}

// Defined here because destroying the unique_ptr needs the complete Inflater.
PngFrameReader::~PngFrameReader() = default;

// walkRows() from the rows inflated whole where the data inflates so, the same rows zlib would give.
template <class RowSink>
FrameDataCheck PngFrameReader::walkFrame(std::span<const std::uint8_t> file,
                                         const std::vector<DataSpan>& data, int width, int height,
                                         RowSink&& sink) {
    // The fallback starts again at the first span and uses nothing that a failed attempt left in
    // inflated_.
    if (!inflateWhole(file, data, width, height))
        return walkRows(file, data, width, height, sink);
    // Filters work on whole bytes: 48-bit pixels give 6, and pixels under a byte give 1 rather
    // than 0.
    const std::size_t unit = std::size_t(std::max(bitsPerPixel_ / 8, 1));
    std::uint8_t* row = inflated_.data();
    int rowsDone = 0;
    std::optional<FrameDataCheck> stopped;
    forEachPass(
        header_, bitsPerPixel_, width, height,
        [&](const PassGeometry& pass, int passWidth, int passHeight, std::size_t length) {
            // Each pass is filtered as an image of its own, so its first row must see zeros and
            // not the last row of the pass before.
            previousRow_.assign(length + 1, 0);
            const std::uint8_t* previous = previousRow_.data();
            // The row above is used where it lies, without a copy. row is captured by reference
            // and so runs on from one pass into the next.
            for (int y = 0; y < passHeight; ++y, previous = row, row += length + 1) {
                if (row[0] > 4) {
                    stopped = FrameDataCheck{FrameDataCheck::End::BadData, header_.interlaced ? 0 : rowsDone};
                    return false;
                }
                // Overwrites inflated_, so another walk over the frame has to inflate it again.
                unfilterRow(row[0], row + 1, previous + 1, length, unit);
                sink(row + 1, passWidth, pass, y);
                ++rowsDone;
            }
            return true;
        });
    // Gives height rather than rowsDone, which counts pass rows: an interlaced 8 x 8 frame has 1 +
    // 1 + 1 + 2 + 2 + 4 + 4 = 15.
    return stopped.value_or(FrameDataCheck{FrameDataCheck::End::Complete, height});
}

// Reads every row of the frame in stored order, handing each unfiltered row to sink(row, count, geometry,
// rowInPass); stops at the first row that does not arrive whole or has an unknown filter type.
template <class RowSink>
FrameDataCheck PngFrameReader::walkRows(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data,
                                        int width, int height, RowSink&& sink) {
    inflater_->start(file, data);
    const std::size_t unit = std::size_t(std::max(bitsPerPixel_ / 8, 1));
    int rowsDone = 0;
    std::optional<FrameDataCheck> stopped;
    forEachPass(header_, bitsPerPixel_, width, height,
                [&](const PassGeometry& pass, int passWidth, int passHeight, std::size_t length) {
                    row_.resize(length + 1);
                    previousRow_.assign(length + 1, 0);
                    for (int y = 0; y < passHeight; ++y) {
                        const FrameDataCheck::End end = inflater_->read(row_.data(), length + 1);
                        const bool broken = end != FrameDataCheck::End::Complete;
                        // broken is tested first because a failed read may not have filled in the
                        // filter byte.
                        if (broken || row_[0] > 4) {
                            const int drawable = header_.interlaced ? 0 : rowsDone;
                            stopped = FrameDataCheck{broken ? end : FrameDataCheck::End::BadData, drawable};
                            return false;
                        }
                        unfilterRow(row_[0], row_.data() + 1, previousRow_.data() + 1, length, unit);
                        sink(row_.data() + 1, passWidth, pass, y);
                        // The finished row becomes the row above, and the next read() overwrites
                        // the other buffer whole. The pointer a sink receives is therefore good
                        // only during its call.
                        std::swap(row_, previousRow_);
                        ++rowsDone;
                    }
                    return true;
                });
    return stopped.value_or(FrameDataCheck{FrameDataCheck::End::Complete, height});
}

FrameDataCheck PngFrameReader::check(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data,
                                     int width, int height) {
    // libdeflate verifies the Adler-32 itself, so a result from here never needs checksumMismatch;
    // data with a bad one falls through to zlib below.
    if (const std::optional<FrameDataCheck> whole = checkWholeData(file, data, width, height))
        return *whole;
    FrameDataCheck walked =
        walkRows(file, data, width, height, [](const std::uint8_t*, int, const PassGeometry&, int) {});
    // Asked only after a complete walk, when the stream stands just behind the frame's last row.
    if (walked.end == FrameDataCheck::End::Complete)
        walked.checksumMismatch = inflater_->checksumMismatch();
    return walked;
}

// Data that inflates in one call to exactly the frame's rows needs no stream, and libdeflate does that in a
// fraction of zlib's time (a 640x360 frame's in a third). Data that does not (cut off, bad, or longer than
// the frame) goes through zlib row by row, which finds how far it can be read; so does a frame too large to
// inflate whole. True when inflated_ holds the frame's rows, each behind its filter type.
bool PngFrameReader::inflateWhole(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data,
                                  int width, int height) {
    // In bytes, filter types included: a 640 x 360 frame of 8-bit RGBA needs 2561 * 360 = 921,960
    // and fits, while 4096 x 4096 needs 16,385 * 4096 = 67,112,960 and goes row by row.
    constexpr std::size_t largestInflatedInOneCall = std::size_t(32) << 20;
    std::size_t inflatedBytes = 0;
    forEachPass(header_, bitsPerPixel_, width, height,
                [&](const PassGeometry&, int, int passHeight, std::size_t length) {
                    inflatedBytes += (length + 1) * std::size_t(passHeight);
                    return true;
                });
    if (inflatedBytes == 0 || inflatedBytes > largestInflatedInOneCall)
        return false;
    // libdeflate takes its input as one piece, so the spans are copied together; clear() keeps the
    // capacity for the next frame.
    joined_.clear();
    for (const DataSpan& span : data)
        joined_.insert(joined_.end(), file.begin() + std::ptrdiff_t(span.offset),
                       file.begin() + std::ptrdiff_t(span.offset + span.size));
    inflated_.resize(inflatedBytes);
    if (!decompressor_)
        decompressor_.reset(libdeflate_alloc_decompressor());
    if (!decompressor_)
        throw std::bad_alloc();
    // With null for the output size, libdeflate succeeds only if the data fills inflated_ exactly,
    // so neither a short nor a long stream passes.
    return libdeflate_zlib_decompress(decompressor_.get(), joined_.data(), joined_.size(), inflated_.data(),
                                      inflated_.size(), nullptr) == LIBDEFLATE_SUCCESS;
}

// Where the data inflates whole, only the rows' filter types are left to check.
std::optional<FrameDataCheck> PngFrameReader::checkWholeData(std::span<const std::uint8_t> file,
                                                             const std::vector<DataSpan>& data, int width,
                                                             int height) {
    if (!inflateWhole(file, data, width, height))
        return std::nullopt;
    std::size_t rowStart = 0;
    int rowsDone = 0;
    bool badFilter = false;
    forEachPass(header_, bitsPerPixel_, width, height,
                [&](const PassGeometry&, int, int passHeight, std::size_t length) {
                    // Returning from the body skips the increments, so at a bad row rowsDone is
                    // the number of good rows before it.
                    for (int y = 0; y < passHeight; ++y, ++rowsDone, rowStart += length + 1) {
                        if (inflated_[rowStart] > 4) {
                            badFilter = true;
                            return false;
                        }
                    }
                    return true;
                });
    if (badFilter)
        return FrameDataCheck{FrameDataCheck::End::BadData, header_.interlaced ? 0 : rowsDone};
    return FrameDataCheck{FrameDataCheck::End::Complete, height};
}

const std::uint8_t* PngFrameReader::decode(std::span<const std::uint8_t> file,
                                           const std::vector<DataSpan>& data, int width, int height) {
    pixels_.resize(std::size_t(width) * std::size_t(height) * 4);
    const std::size_t frameRowBytes = std::size_t(width) * 4;
    walkFrame(file, data, width, height,
              [&](const std::uint8_t* row, int count, const PassGeometry& pass, int rowInPass) {
                  // Maps a pass row to its frame row: row 3 of the pass {0, 2, 2, 4} lands on 2 +
                  // 3 * 4 = 14.
                  std::uint8_t* target =
                      pixels_.data() + std::size_t(pass.firstY + rowInPass * pass.stepY) * frameRowBytes;
                  // True for the whole frame and for the last Adam7 pass; both start at column 0
                  // and leave no gaps, so the row can be expanded straight into the frame.
                  if (pass.stepX == 1) {
                      expandRow(row, count, target);
                      return;
                  }
                  expanded_.resize(std::size_t(count) * 4);
                  expandRow(row, count, expanded_.data());
                  // Spreads the pixels over their columns: pixel 2 of the pass {2, 0, 4, 4} goes
                  // to column 2 + 2 * 4 = 10.
                  for (int x = 0; x < count; ++x)
                      std::memcpy(target + 4 * std::size_t(pass.firstX + x * pass.stepX),
                                  &expanded_[4 * std::size_t(x)], 4);
              });
    return pixels_.data();
}

void PngFrameReader::decodeRows(std::span<const std::uint8_t> file, const std::vector<DataSpan>& data,
                                int width, int height,
                                const std::function<void(int y, const std::uint8_t* rgba)>& drawRow) {
    expanded_.resize(std::size_t(width) * 4);
    // y is the row within its pass, which equals the frame's row only where there is a single
    // pass.
    walkFrame(file, data, width, height, [&](const std::uint8_t* row, int count, const PassGeometry&, int y) {
        // The same buffer serves every row, so drawRow must copy whatever it wants to keep.
        expandRow(row, count, expanded_.data());
        drawRow(y, expanded_.data());
    });
}

// One unfiltered row of count pixels to straight RGBA.
void PngFrameReader::expandRow(const std::uint8_t* row, int count, std::uint8_t* rgba) const {
    const int depth = header_.bitDepth;
    // These rows already have the output's layout and need no conversion.
    if (depth == 8 && header_.colourType == 6) {
        std::memcpy(rgba, row, std::size_t(count) * 4);
        return;
    }
    // index counts samples, not pixels; 16-bit samples are stored high byte first.
    const auto sampleAt = [row, depth](std::size_t index) -> unsigned {
        if (depth == 16)
            return unsigned(row[2 * index] << 8 | row[2 * index + 1]);
        if (depth == 8)
            return row[index];
        const std::size_t bit = index * std::size_t(depth);
        // The leftmost sample sits in the highest bits: at depth 2, sample 5 starts at bit 10, so
        // it is in byte 1 with a shift of 8 - 2 - 2 = 4.
        const unsigned shift = 8 - unsigned(depth) - unsigned(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << depth) - 1);
    };
    // Compares samples at their full depth, before scaling: with a 16-bit key of 0x1234, a sample
    // of 0x12FF stays opaque though both scale to 0x12.
    const auto keyed = [this](unsigned red, unsigned green, unsigned blue) {
        return header_.colourKey && (*header_.colourKey)[0] == red && (*header_.colourKey)[1] == green &&
               (*header_.colourKey)[2] == blue;
    };
    for (std::size_t x = 0; x < std::size_t(count); ++x, rgba += 4) {
        switch (header_.colourType) {
        case 0: {
            const unsigned grey = sampleAt(x);
            rgba[0] = rgba[1] = rgba[2] = scaleToByte(grey, depth);
            rgba[3] = keyed(grey, grey, grey) ? 0 : 255;
            break;
        }
        case 2: {
            const unsigned red = sampleAt(3 * x), green = sampleAt(3 * x + 1), blue = sampleAt(3 * x + 2);
            rgba[0] = scaleToByte(red, depth);
            rgba[1] = scaleToByte(green, depth);
            rgba[2] = scaleToByte(blue, depth);
            rgba[3] = keyed(red, green, blue) ? 0 : 255;
            break;
        }
        case 3:
            // An index of at most 8 bits cannot pass the 256 entries. The entry's bytes already
            // lie in RGBA order, so they are copied as they are, alpha included.
            std::memcpy(rgba, &header_.palette[sampleAt(x)], 4);
            break;
        case 4:
            rgba[0] = rgba[1] = rgba[2] = scaleToByte(sampleAt(2 * x), depth);
            rgba[3] = scaleToByte(sampleAt(2 * x + 1), depth);
            break;
        default:
            for (std::size_t channel = 0; channel < 4; ++channel)
                rgba[channel] = scaleToByte(sampleAt(4 * x + channel), depth);
            break;
        }
    }
}

} // namespace framesmith::imaging
