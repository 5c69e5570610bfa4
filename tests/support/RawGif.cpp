/*
 * Assembles GIF bytes directly, without an encoder, so that tests can produce streams an encoder
 * would refuse. The constructor writes the header and screen, and each added frame appends its
 * control extension, descriptor and packed LZW codes to the same buffer. Two helpers build on this
 * layout: one cuts a finished stream short, the other inserts a large comment behind the global
 * table.
 */
#include "RawGif.h"

#include <bit>

namespace framesmith::testing {

namespace {

// Packs codes least significant bit first, widening them as the decoder's table grows: each code after the
// first one since a clear code adds an entry.
QByteArray packCodes(int minimumCodeSize, const std::vector<int>& codes) {
    const int clearCode = 1 << minimumCodeSize;
    int width = minimumCodeSize + 1;
    int nextCode = clearCode + 2;
    bool firstAfterClear = true;
    QByteArray packed;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (int code : codes) {
        bits |= (std::uint32_t(code) & ((1u << width) - 1)) << bitCount;
        bitCount += width;
        for (; bitCount >= 8; bitCount -= 8, bits >>= 8)
            packed.append(char(bits & 0xff));
        if (code == clearCode) {
            width = minimumCodeSize + 1;
            nextCode = clearCode + 2;
            firstAfterClear = true;
            continue;
        }
        // With a minimum size of 2, nextCode starts at 6 and codes are 3 bits wide. The first code
        // adds nothing, the second makes it 7, and the third makes it 8, which widens the codes to
        // 4 bits. The width stops at 12.
        if (!firstAfterClear && nextCode < 4096 && ++nextCode >= (1 << width) && width < 12)
            ++width;
        firstAfterClear = false;
    }
    if (bitCount > 0)
        packed.append(char(bits & 0xff));
    return packed;
}

} // namespace

RawGif::RawGif(int width, int height, const std::vector<std::uint32_t>& globalTable) : bytes_("GIF89a") {
    appendWord(width);
    appendWord(height);
    // The field stores the exponent less one: 4 entries give 1, read back as 2 << 1. The table
    // size must therefore be a power of two.
    const int sizeField = globalTable.empty() ? 0 : std::countr_zero(globalTable.size()) - 1;
    bytes_.append(char(globalTable.empty() ? 0x70 : 0xf0 | sizeField)).append(char(0)).append(char(0));
    for (std::uint32_t colour : globalTable)
        bytes_.append(char(colour >> 16)).append(char(colour >> 8)).append(char(colour));
}

RawGif& RawGif::add(const Frame& frame) {
    const bool transparent = frame.transparentIndex >= 0;
    bytes_.append(QByteArray::fromHex("21f904"));
    bytes_.append(char((frame.disposal << 2) | (transparent ? 1 : 0)));
    appendWord(10);
    bytes_.append(char(transparent ? frame.transparentIndex : 0)).append(char(0));
    bytes_.append(char(0x2c));
    appendWord(frame.left);
    appendWord(frame.top);
    appendWord(frame.width);
    appendWord(frame.height);
    bytes_.append(char(0)).append(char(frame.minimumCodeSize));
    const QByteArray data = packCodes(frame.minimumCodeSize, frame.codes);
    // A block's length is a single byte, so data is split at 255; the zero length after the loop
    // ends it.
    for (qsizetype start = 0; start < data.size(); start += 255) {
        const QByteArray block = data.mid(start, 255);
        bytes_.append(char(block.size())).append(block);
    }
    bytes_.append(char(0));
    return *this;
}

QByteArray cutOffGif() {
    RawGif gif(2, 1, {0xff0000, 0x0000ff});
    RawGif::Frame frame;
    frame.width = 2;
    // They pack to 0x44 and 0x0a.
    frame.codes = {4, 0, 1, 5}; // four 3-bit codes in two bytes
    // Without the terminator and the second data byte, only the clear code and one pixel remain.
    return gif.add(frame).add(frame).blocks().chopped(2);
}

void RawGif::appendWord(int value) {
    bytes_.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

QByteArray withLongComment(const QByteArray& gif) {
    const auto flags = std::uint8_t(gif[10]);
    // The header and screen take 13 bytes; a table of 4 entries adds 12, so the comment goes in at
    // 25.
    const qsizetype screenEnd = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 0x07)) : 0);
    QByteArray comment = QByteArray::fromHex("21fe");
    // 4200 blocks of 256 bytes make 1,075,200 bytes.
    for (int block = 0; block < 4200; ++block)
        comment += char(0xff) + QByteArray(255, 'c');
    comment += '\0';
    return gif.left(screenEnd) + comment + gif.mid(screenEnd);
}

} // namespace framesmith::testing
