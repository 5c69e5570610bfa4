#include "LzwDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace framesmith::imaging {

namespace {

// Words are read straight from memory into the bit buffer, least significant byte first.
static_assert(std::endian::native == std::endian::little);

constexpr int maxCodeWidth = 12;
constexpr int codeSlots = 1 << maxCodeWidth;
// The largest palette index a pixel can hold.
constexpr int maxLiteral = 255;

// Codes are packed least significant bit first. The buffer takes whole words while they last; bits above the
// count may already hold the next bytes, which the next word puts there again unchanged.
class CodeReader {
  public:
    explicit CodeReader(std::span<const std::uint8_t> data) : data_(data) {}

    // The next code of width bits, or -1 when the data has run out.
    int next(int width) {
        if (bitCount_ < width && !refill(width))
            return -1;
        const int code = int(bits_ & ((std::uint64_t(1) << width) - 1));
        bits_ >>= width;
        bitCount_ -= width;
        return code;
    }

  private:
    bool refill(int width) {
        if (data_.size() - position_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, data_.data() + position_, 8);
            bits_ |= word << bitCount_;
            const int wholeBytes = (63 - bitCount_) >> 3;
            position_ += std::size_t(wholeBytes);
            bitCount_ += 8 * wholeBytes;
            return true;
        }
        while (bitCount_ < width) {
            if (position_ == data_.size())
                return false;
            bits_ |= std::uint64_t(data_[position_++]) << bitCount_;
            bitCount_ += 8;
        }
        return true;
    }

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
};

// Copies forward, so a string that starts inside its own source (the code being made) reads pixels just
// written. Whole words are copied where source and target lie at least a word apart; up to 7 bytes past count
// get scribbled, which the slack and later strings take.
void copyString(const std::uint8_t* source, std::uint8_t* target, std::size_t count) {
    if (target - source >= 8) {
        for (std::size_t done = 0; done < count; done += 8)
            std::memcpy(target + done, source + done, 8);
    } else {
        for (std::size_t done = 0; done < count; ++done)
            target[done] = source[done];
    }
}

} // namespace

LzwDecoder::Outcome LzwDecoder::decode(std::span<const std::uint8_t> data, int minimumCodeSize,
                                       std::uint8_t* output, std::size_t pixelCount) {
    return run<true>(data, minimumCodeSize, output, pixelCount);
}

LzwDecoder::Outcome LzwDecoder::check(std::span<const std::uint8_t> data, int minimumCodeSize,
                                      std::size_t pixelCount) {
    return run<false>(data, minimumCodeSize, nullptr, pixelCount);
}

template <bool writesPixels>
LzwDecoder::Outcome LzwDecoder::run(std::span<const std::uint8_t> data, int minimumCodeSize,
                                    std::uint8_t* output, std::size_t pixelCount) {
    Outcome outcome;
    if (minimumCodeSize < 1 || minimumCodeSize >= maxCodeWidth) {
        outcome.corrupt = true;
        return outcome;
    }
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    for (int code = 0; code < clearCode; ++code)
        length_[std::size_t(code)] = 1;
    CodeReader reader(data);
    int width = minimumCodeSize + 1;
    int nextCode = clearCode + 2;
    int previous = -1;
    std::size_t previousStart = 0;
    std::size_t written = 0;
    while (written < pixelCount) {
        const int code = reader.next(width);
        if (code < 0 || code == endCode)
            break;
        if (code == clearCode) {
            width = minimumCodeSize + 1;
            nextCode = clearCode + 2;
            previous = -1;
            continue;
        }
        // A code names a string already made or, the one case an encoder runs ahead, the one being made now.
        const bool known = code < nextCode && (previous >= 0 || code < clearCode);
        const bool beingMade = previous >= 0 && code == nextCode && nextCode < codeSlots;
        if (!known && !beingMade) {
            outcome.corrupt = true;
            break;
        }
        // Every pixel copies a literal read earlier, so checking the literals read checks the whole frame.
        if (code < clearCode && code > maxLiteral) {
            outcome.corrupt = true;
            break;
        }
        if (previous >= 0 && nextCode < codeSlots) {
            position_[std::size_t(nextCode)] = std::uint32_t(previousStart);
            length_[std::size_t(nextCode)] = std::uint16_t(length_[std::size_t(previous)] + 1);
            ++nextCode;
            if (nextCode >= (1 << width) && width < maxCodeWidth)
                ++width;
        }
        previous = code;
        previousStart = written;
        const std::size_t length = length_[std::size_t(code)];
        const std::size_t count = std::min(length, pixelCount - written);
        if constexpr (writesPixels) {
            if (code < clearCode)
                output[written] = std::uint8_t(code);
            else
                copyString(output + position_[std::size_t(code)], output + written, count);
        }
        written += count;
    }
    outcome.pixels = written;
    return outcome;
}

} // namespace framesmith::imaging
