/*
 * Turns an APNG description into the bytes of a file. packRows prepares the pixel rows a test puts
 * into the description; apngChunks then filters and compresses each image through storedRows and
 * compressed, and numbers the animation chunks. joinPng adds the signature, lengths and CRCs last,
 * so a test can alter, drop or reorder chunks in between and still get matching CRCs, unless it
 * asks for a bad one. Bits are packed from the most significant end throughout, as PNG does.
 */
#include "ApngFixture.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace framesmith::testing {

namespace {

struct Pass {
    int firstX, firstY, stepX, stepY;
};
// A plain image is treated as a single pass over every pixel, so storedRows needs only one loop
// for both layouts.
constexpr Pass wholeImage[] = {{0, 0, 1, 1}};
// The passes stand in the order PNG stores them, which storedRows follows.
constexpr Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// A palette image (3) has one channel, its index. Type 6 falls to the default, as does any value
// PNG does not define.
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

// Writes the lowest bytes of the value, highest first: 258 in 4 bytes is 00 00 01 02.
void appendBigEndian(QByteArray& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.append(char(value >> shift));
}

// Bit 0 is the top bit of the first byte. From 0x1b (00011011), two bits starting at bit 2 are 01,
// so the result is 1.
unsigned bitsAt(const std::uint8_t* row, std::size_t firstBit, int count) {
    unsigned value = 0;
    for (int bit = 0; bit < count; ++bit) {
        const std::size_t at = firstBit + std::size_t(bit);
        value = value << 1 | ((row[at / 8] >> (7 - at % 8)) & 1);
    }
    return value;
}

// Only sets bits and never clears them, so the target bits must be zero beforehand. Bits of the
// value above count are ignored.
void putBits(std::uint8_t* row, std::size_t firstBit, int count, unsigned value) {
    for (int bit = 0; bit < count; ++bit) {
        const std::size_t at = firstBit + std::size_t(bit);
        if ((value >> (count - 1 - bit)) & 1)
            row[at / 8] |= std::uint8_t(0x80 >> (at % 8));
    }
}

// Ties go to left, then above, then upper left, the order PNG prescribes; another order would
// predict differently from the decoder. With left 50, above 60 and upper left 40 the estimate is
// 70, the distances are 20, 10 and 30, and above wins.
int paeth(int left, int above, int upperLeft) {
    const int estimate = left + above - upperLeft;
    const int toLeft = std::abs(estimate - left), toAbove = std::abs(estimate - above),
              toUpperLeft = std::abs(estimate - upperLeft);
    if (toLeft <= toAbove && toLeft <= toUpperLeft)
        return left;
    return toAbove <= toUpperLeft ? above : upperLeft;
}

// Each row gets the next of the five filter types in turn, so that reading undoes all of them.
void appendFiltered(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& row,
                    const std::vector<std::uint8_t>& previous, int filter, std::size_t unit) {
    out.push_back(std::uint8_t(filter));
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Left is the matching byte one pixel back, not simply the previous byte, and counts as 0
        // at the start of a row. All neighbours are unfiltered values.
        const int left = i >= unit ? row[i - unit] : 0;
        const int above = previous[i];
        const int upperLeft = i >= unit ? previous[i - unit] : 0;
        const int predicted = filter == 1   ? left
                              : filter == 2 ? above
                              : filter == 3 ? (left + above) / 2
                              : filter == 4 ? paeth(left, above, upperLeft)
                                            : 0;
        // The difference wraps modulo 256: 5 - 250 is stored as 11, and the reader's 250 + 11
        // wraps back to 5.
        out.push_back(std::uint8_t(row[i] - predicted));
    }
}

// The frame's rows as PNG stores them: per pass, each row with its filter type byte.
std::vector<std::uint8_t> storedRows(const ApngFixture& apng, const std::vector<std::uint8_t>& rows,
                                     int width, int height, int unknownFilterRow) {
    const int bitsPerPixel = channelsOf(apng.colourType) * apng.bitDepth;
    const std::size_t rowBytes = (std::size_t(width) * std::size_t(bitsPerPixel) + 7) / 8;
    // Filters work on whole bytes, so pixels smaller than a byte use a distance of 1; 16-bit RGB
    // uses 6.
    const std::size_t unit = std::size_t(std::max(bitsPerPixel / 8, 1));
    std::vector<std::uint8_t> stored;
    // Counts on across passes, so both the filter cycle and unknownFilterRow refer to rows in
    // stored order, not to y.
    int storedRow = 0;
    for (const Pass& pass : apng.interlaced
                                ? std::vector<Pass>(std::begin(adam7), std::end(adam7))
                                : std::vector<Pass>(std::begin(wholeImage), std::end(wholeImage))) {
        // Rounds up to count a partly filled last step: for the second Adam7 pass, width 5 gives
        // (5 - 4 + 7) / 8 = 1 pixel and width 4 gives none.
        const int passWidth = width > pass.firstX ? (width - pass.firstX + pass.stepX - 1) / pass.stepX : 0;
        const int passHeight =
            height > pass.firstY ? (height - pass.firstY + pass.stepY - 1) / pass.stepY : 0;
        // An empty pass stores nothing at all, not even filter type bytes.
        if (passWidth == 0 || passHeight == 0)
            continue;
        const std::size_t passRowBytes = (std::size_t(passWidth) * std::size_t(bitsPerPixel) + 7) / 8;
        // The first row of each pass is filtered against zeros, not against the last row of the
        // pass before.
        std::vector<std::uint8_t> previous(passRowBytes, 0);
        for (int y = 0; y < passHeight; ++y, ++storedRow) {
            std::vector<std::uint8_t> row(passRowBytes, 0);
            const std::uint8_t* source = rows.data() + std::size_t(pass.firstY + y * pass.stepY) * rowBytes;
            // A pixel goes over a byte (or a sample of fewer bits) at a time: it can be up to 64 bits wide.
            const int piece = std::min(bitsPerPixel, 8);
            for (int x = 0; x < passWidth; ++x)
                for (int bit = 0; bit < bitsPerPixel; bit += piece)
                    putBits(row.data(), std::size_t(x) * std::size_t(bitsPerPixel) + std::size_t(bit), piece,
                            bitsAt(source,
                                   std::size_t(pass.firstX + x * pass.stepX) * std::size_t(bitsPerPixel) +
                                       std::size_t(bit),
                                   piece));
            const std::size_t start = stored.size();
            appendFiltered(stored, row, previous, storedRow % 5, unit);
            // Only the type byte changes, after filtering; the row's data stay as they were. The
            // default of -1 matches no row.
            if (storedRow == unknownFilterRow)
                stored[start] = 5;
            previous = row;
        }
    }
    return stored;
}

QByteArray compressed(const std::vector<std::uint8_t>& data) {
    // compress2 takes the buffer's capacity in size and leaves the length used there, to which the
    // array is then cut.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, data.data(), uLong(data.size()), 6);
    out.resize(qsizetype(size));
    return out;
}

// The field order and widths are those of fcTL: 26 bytes, sequence number first.
QByteArray frameControl(std::uint32_t sequence, const ApngFixtureFrame& frame) {
    QByteArray data;
    appendBigEndian(data, sequence, 4);
    appendBigEndian(data, std::uint32_t(frame.width), 4);
    appendBigEndian(data, std::uint32_t(frame.height), 4);
    appendBigEndian(data, std::uint32_t(frame.left), 4);
    appendBigEndian(data, std::uint32_t(frame.top), 4);
    appendBigEndian(data, frame.delayNumerator, 2);
    appendBigEndian(data, frame.delayDenominator, 2);
    data.append(char(frame.disposeOp));
    data.append(char(frame.blendOp));
    return data;
}

} // namespace

std::vector<std::uint8_t> packRows(const std::vector<unsigned>& samples, int width, int samplesPerPixel,
                                   int bitDepth) {
    const std::size_t rowSamples = std::size_t(width) * std::size_t(samplesPerPixel);
    const std::size_t rowBytes = (rowSamples * std::size_t(bitDepth) + 7) / 8;
    // Samples that do not fill a last row are dropped. width and samplesPerPixel must not be 0.
    const std::size_t height = samples.size() / rowSamples;
    // Zeroed because putBits only sets bits; this also leaves the padding at each row's end zero.
    std::vector<std::uint8_t> rows(rowBytes * height, 0);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t i = 0; i < rowSamples; ++i)
            putBits(rows.data() + y * rowBytes, i * std::size_t(bitDepth), bitDepth,
                    samples[y * rowSamples + i]);
    return rows;
}

std::vector<PngChunk> apngChunks(const ApngFixture& apng) {
    std::vector<PngChunk> chunks;
    QByteArray header;
    appendBigEndian(header, std::uint32_t(apng.width), 4);
    appendBigEndian(header, std::uint32_t(apng.height), 4);
    header.append(char(apng.bitDepth)).append(char(apng.colourType)).append('\0').append('\0');
    header.append(char(apng.interlaced ? 1 : 0));
    chunks.push_back({"IHDR", header});
    QByteArray animation;
    // Counts animation frames only, so a separate default image is not included.
    appendBigEndian(animation, std::uint32_t(apng.frames.size()), 4);
    appendBigEndian(animation, apng.plays, 4);
    chunks.push_back({"acTL", animation});
    if (!apng.palette.empty())
        chunks.push_back({"PLTE", QByteArray(reinterpret_cast<const char*>(apng.palette.data()),
                                             qsizetype(apng.palette.size()))});
    if (!apng.transparency.empty())
        chunks.push_back({"tRNS", QByteArray(reinterpret_cast<const char*>(apng.transparency.data()),
                                             qsizetype(apng.transparency.size()))});
    // fcTL and fdAT share one sequence; IDAT has no number. Two frames give fcTL 0, IDAT, fcTL 1,
    // fdAT 2; with a separate default image they give fcTL 0, fdAT 1, fcTL 2, fdAT 3.
    std::uint32_t sequence = 0;
    if (!apng.separateDefaultImage.empty())
        chunks.push_back(
            {"IDAT", compressed(storedRows(apng, apng.separateDefaultImage, apng.width, apng.height, -1))});
    for (std::size_t index = 0; index < apng.frames.size(); ++index) {
        const ApngFixtureFrame& frame = apng.frames[index];
        chunks.push_back({"fcTL", frameControl(sequence++, frame)});
        const QByteArray data =
            compressed(storedRows(apng, frame.rows, frame.width, frame.height, frame.unknownFilterRow));
        if (index == 0 && apng.separateDefaultImage.empty()) {
            chunks.push_back({"IDAT", data});
            continue;
        }
        QByteArray frameData;
        appendBigEndian(frameData, sequence++, 4);
        chunks.push_back({"fdAT", frameData + data});
    }
    chunks.push_back({"IEND", {}});
    return chunks;
}

QByteArray joinPng(const std::vector<PngChunk>& chunks) {
    // The explicit length keeps the literal's terminating zero out of the signature.
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    for (const PngChunk& chunk : chunks) {
        appendBigEndian(file, std::uint32_t(chunk.data.size()), 4);
        // The CRC covers type and data but not the length, while the length counts the data alone.
        const QByteArray typed = QByteArray::fromStdString(chunk.type) + chunk.data;
        file += typed;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
        // Flipping the lowest bit guarantees a CRC that does not match.
        appendBigEndian(file, std::uint32_t(chunk.badCrc ? crc ^ 1 : crc), 4);
    }
    return file;
}

} // namespace framesmith::testing
