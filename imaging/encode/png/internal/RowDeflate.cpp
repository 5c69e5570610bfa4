#include "RowDeflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Deflate as RFC 1951 has it, in a zlib wrapper (RFC 1950).
namespace framesmith::imaging {
namespace {

constexpr std::size_t windowSize = 32768;
constexpr unsigned minMatch = 3;
constexpr unsigned maxMatch = 258;
constexpr unsigned hashBits = 15;
// Rows of ordered-dither patterns repeat every 2, 4 or 8 rows, so the search tries each of the eight rows
// above.
constexpr unsigned rowsAboveTried = 8;
// How many earlier occurrences of a position's first four bytes are tried besides those, and how many once
// the pixel before or the rows above already gave a good match. Chosen on the benchmark's GIFs: 8 gave 1.2 %
// more bytes, 24 and more under 0.5 % fewer for a third more time; the shorter search after a good match
// saved a tenth of the time for 0.1 % more bytes.
constexpr unsigned chainDepth = 16;
constexpr unsigned chainDepthAfterGoodMatch = 4;
constexpr unsigned goodMatch = 16;
// Inside a long match only the positions near its ends are remembered for later searches: the rows above are
// tried anyway, and flat areas would otherwise fill the chains with copies of one run.
constexpr unsigned longMatchEndsRemembered = 16;
// Three-byte matches further back than this cost more bits than the three literals.
constexpr std::size_t farthestThreeByteMatch = 4096;
// Each block gets its own codes; this many tokens a block adapts them to the picture's parts.
constexpr std::size_t tokensPerBlock = 16384;
constexpr std::size_t storedChunkBytes = 65535;

constexpr unsigned literalLengthSymbols = 286;
constexpr unsigned distanceSymbols = 30;
constexpr unsigned codeLengthSymbols = 19;
constexpr unsigned endOfBlock = 256;

constexpr std::array<std::uint16_t, 29> lengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                   15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                   67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> lengthExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> distanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distanceExtraBits{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block's header gives the code lengths of the code-length code.
constexpr std::array<std::uint8_t, codeLengthSymbols> codeLengthOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr std::array<std::uint8_t, maxMatch + 1> lengthCodes = [] {
    std::array<std::uint8_t, maxMatch + 1> codes{};
    for (unsigned code = 0; code + 1 < lengthBase.size(); ++code)
        for (unsigned length = lengthBase[code]; length < lengthBase[code + 1]; ++length)
            codes[length] = std::uint8_t(code);
    codes[maxMatch] = std::uint8_t(lengthBase.size() - 1);
    return codes;
}();

unsigned distanceCode(unsigned distance) {
    if (distance <= 4)
        return distance - 1;
    const unsigned offset = distance - 1;
    const unsigned highBit = unsigned(std::bit_width(offset)) - 1;
    return 2 * highBit + ((offset >> (highBit - 1)) & 1);
}

// A literal (length 0) or a match of length bytes distance back.
struct Token {
    std::uint16_t length;
    std::uint16_t literalOrDistance;
};

struct MatchTables {
    std::vector<std::int32_t> head = std::vector<std::int32_t>(std::size_t(1) << hashBits);
    std::vector<std::int32_t> chain = std::vector<std::int32_t>(windowSize);
};

struct Match {
    unsigned length = 0;
    unsigned distance = 0;
};

unsigned hashAt(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return (word * 0x9E3779B1u) >> (32 - hashBits);
}

// Words are compared as loaded from memory: the lowest differing bit is in the first differing byte.
static_assert(std::endian::native == std::endian::little);

// Which of the sixteen bytes at a and b are the same, a bit each, the first byte's lowest.
[[gnu::always_inline]] inline unsigned sameBytesOf16(const std::uint8_t* a, const std::uint8_t* b) {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
#else
    unsigned same = 0;
    for (unsigned i = 0; i < 16; ++i)
        same |= unsigned(a[i] == b[i]) << i;
    return same;
#endif
}

// How many bytes a and b share from the start, up to limit. Matches in flat areas run to the 258-byte maximum
// and several candidates get that far, so this takes 16 bytes a step where it can. Inlined into the search,
// where the call cost 5 % of the time on testsrc's frames.
[[gnu::always_inline]] inline unsigned commonLength(const std::uint8_t* a, const std::uint8_t* b,
                                                    unsigned limit) {
    unsigned length = 0;
#if defined(__SSE2__)
    for (; length + 16 <= limit; length += 16) {
        const unsigned differing = ~sameBytesOf16(a + length, b + length) & 0xffffu;
        if (differing != 0)
            return length + unsigned(std::countr_zero(differing));
    }
#endif
    for (; length + 8 <= limit; length += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y)
            return length + unsigned(std::countr_zero(x ^ y)) / 8;
    }
    while (length < limit && a[length] == b[length])
        ++length;
    return length;
}

// How many bytes a and b share from the start, up to limit, where that is more than lengthToBeat; where it is
// not, any length up to lengthToBeat. Most candidates are no longer: below 32 bytes their length is had at
// once from two compares, without a branch on each candidate's bytes; past that a longer match has to go on
// through the sixteen bytes ending at lengthToBeat, which most fail. A third less time than testing the one
// byte at lengthToBeat first (testsrc's frames), the same matches.
[[gnu::always_inline]] inline unsigned lengthIfLonger(const std::uint8_t* a, const std::uint8_t* b,
                                                      unsigned limit, unsigned lengthToBeat) {
    constexpr unsigned compared = 32;
    if (lengthToBeat < compared && limit >= compared) {
        const std::uint32_t same = sameBytesOf16(a, b) | (sameBytesOf16(a + 16, b + 16) << 16);
        if (same != 0xffffffffu)
            return unsigned(std::countr_zero(~same));
        return compared + commonLength(a + compared, b + compared, limit - compared);
    }
    if (lengthToBeat >= 16) {
        const unsigned tail = lengthToBeat - 15;
        if (sameBytesOf16(a + tail, b + tail) != 0xffffu)
            return 0;
    } else if (a[lengthToBeat] != b[lengthToBeat]) {
        return 0;
    }
    return commonLength(a, b, limit);
}

class MatchFinder {
  public:
    MatchFinder(std::span<const std::uint8_t> bytes, std::size_t rowStride, MatchTables& tables)
        : bytes_(bytes), rowStride_(rowStride), head_(tables.head.data()), chain_(tables.chain.data()) {
        std::fill(tables.head.begin(), tables.head.end(), -1);
    }

    // The longest match at position if longer than lengthToBeat (else none), searched for; the position is
    // then remembered for later searches. Each candidate is first checked where it would have to go on
    // matching to be longer (lengthIfLonger), so a long match to beat makes the search cheap.
    Match find(std::size_t position, unsigned lengthToBeat) {
        const std::size_t remaining = bytes_.size() - position;
        const unsigned limit = unsigned(std::min<std::size_t>(maxMatch, remaining));
        Match best{lengthToBeat, 0};
        if (limit < minMatch)
            return {};
        // Nearest first: of two equally long matches the nearer costs fewer bits.
        if (position >= 1)
            consider(position, position - 1, limit, best);
        for (unsigned rowsUp = 1; rowsUp <= rowsAboveTried; ++rowsUp) {
            const std::size_t distance = rowsUp * rowStride_;
            if (distance > position || distance > windowSize)
                break;
            consider(position, position - distance, limit, best);
        }
        if (remaining < 4)
            return best.distance > 0 ? best : Match{};
        const unsigned hash = hashAt(&bytes_[position]);
        std::int32_t candidate = head_[hash];
        chain_[position % windowSize] = candidate;
        head_[hash] = std::int32_t(position);
        const unsigned depthTried = best.length >= goodMatch ? chainDepthAfterGoodMatch : chainDepth;
        for (unsigned depth = 0; depth < depthTried && candidate >= 0 && best.length < limit; ++depth) {
            if (position - std::size_t(candidate) > windowSize)
                break;
            consider(position, std::size_t(candidate), limit, best);
            candidate = chain_[std::size_t(candidate) % windowSize];
        }
        return best.distance > 0 ? best : Match{};
    }

    // Remembers the positions a match covers (from its second byte to end), so that later bytes can refer to
    // them.
    void skipMatch(std::size_t from, std::size_t end) {
        if (end - from <= 2 * longMatchEndsRemembered) {
            remember(from, end);
            return;
        }
        remember(from, from + longMatchEndsRemembered);
        remember(end - longMatchEndsRemembered, end);
    }

  private:
    void remember(std::size_t from, std::size_t to) {
        to = std::min(to, bytes_.size() >= 4 ? bytes_.size() - 3 : 0);
        for (std::size_t position = from; position < to; ++position) {
            const unsigned hash = hashAt(&bytes_[position]);
            chain_[position % windowSize] = head_[hash];
            head_[hash] = std::int32_t(position);
        }
    }

    void consider(std::size_t position, std::size_t candidate, unsigned limit, Match& best) const {
        if (best.length >= limit)
            return;
        const unsigned length = lengthIfLonger(&bytes_[position], &bytes_[candidate], limit, best.length);
        const std::size_t distance = position - candidate;
        if (length > best.length && length >= minMatch &&
            (length > minMatch || distance <= farthestThreeByteMatch))
            best = {length, unsigned(distance)};
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t rowStride_;
    std::int32_t* head_;
    std::int32_t* chain_;
};

// Parses bytes into literals and matches a block at a time, holding each match back a byte in case a longer
// one starts there.
class Parser {
  public:
    // The zlib header's second byte: the slowest method, a multiple of 31 with the first.
    static constexpr std::uint8_t headerLevelByte = 0xDA;

    Parser(std::span<const std::uint8_t> bytes, std::size_t rowStride, MatchTables& tables)
        : bytes_(bytes), finder_(bytes, rowStride, tables) {}

    // Appends tokens until there are count or more (a step adds up to two) or the bytes are all parsed, and
    // returns whether they are.
    bool parse(std::vector<Token>& tokens, std::size_t count) {
        while (position_ < bytes_.size() && tokens.size() < count)
            step(tokens);
        return position_ == bytes_.size();
    }

  private:
    void step(std::vector<Token>& tokens) {
        const Match match = finder_.find(position_, held_.length);
        if (held_.length > 0 && match.length == 0) {
            takeMatch(tokens, position_ - 1, held_);
            held_ = {};
            return;
        }
        if (held_.length > 0) {
            tokens.push_back({0, bytes_[position_ - 1]});
            held_ = {};
        }
        if (match.length == maxMatch) {
            takeMatch(tokens, position_, match);
        } else if (match.length > 0) {
            held_ = match;
            ++position_;
        } else {
            tokens.push_back({0, bytes_[position_]});
            ++position_;
        }
    }

    void takeMatch(std::vector<Token>& tokens, std::size_t start, Match match) {
        tokens.push_back({std::uint16_t(match.length), std::uint16_t(match.distance)});
        finder_.skipMatch(position_ + 1, start + match.length);
        position_ = start + match.length;
    }

    std::span<const std::uint8_t> bytes_;
    MatchFinder finder_;
    Match held_;
    std::size_t position_ = 0;
};

// Parses bytes into literals and runs: matches one byte back only, found by one comparison a byte. Rows
// behind Paeth's filter from smooth pictures are mostly runs of small values, zeros above all, and for them
// this packs about as small as a general search at libdeflate's middle levels, in a fraction of its time.
// Trying a pixel back as well saved 0.2 to 0.4 % on a video and an AVIF, for a sixth more time.
class RunParser {
  public:
    // The zlib header's second byte: the fastest method, a multiple of 31 with the first.
    static constexpr std::uint8_t headerLevelByte = 0x01;

    explicit RunParser(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // As Parser::parse.
    bool parse(std::vector<Token>& tokens, std::size_t count) {
        const std::uint8_t* bytes = bytes_.data();
        while (position_ < bytes_.size() && tokens.size() < count) {
            const std::size_t remaining = bytes_.size() - position_;
            if (position_ > 0 && remaining >= minMatch && bytes[position_] == bytes[position_ - 1]) {
                const unsigned limit = unsigned(std::min<std::size_t>(maxMatch, remaining));
                const unsigned length = commonLength(bytes + position_, bytes + position_ - 1, limit);
                if (length >= minMatch) {
                    tokens.push_back({std::uint16_t(length), 1});
                    position_ += length;
                    continue;
                }
            }
            tokens.push_back({0, bytes[position_]});
            ++position_;
        }
        return position_ == bytes_.size();
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

class BitWriter {
  public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}

    // Writes the low count bits of bits (count at most 32); any above them are dropped, not written over the
    // next field.
    void put(std::uint32_t bits, unsigned count) {
        const std::uint64_t kept = bits & ((std::uint64_t(1) << count) - 1);
        pending_ |= kept << pendingCount_;
        pendingCount_ += count;
        if (pendingCount_ >= 32) {
            const auto word = std::uint32_t(pending_);
            for (int i = 0; i < 4; ++i)
                out_[written_++] = std::uint8_t(word >> (8 * i));
            pending_ >>= 32;
            pendingCount_ -= 32;
        }
    }

    void alignToByte() {
        while (pendingCount_ > 0) {
            out_[written_++] = std::uint8_t(pending_);
            pending_ >>= 8;
            pendingCount_ = pendingCount_ >= 8 ? pendingCount_ - 8 : 0;
        }
    }

    void putBytes(const std::uint8_t* bytes, std::size_t count) {
        std::memcpy(out_ + written_, bytes, count);
        written_ += count;
    }

    std::size_t written() const { return written_; }

  private:
    std::uint8_t* out_;
    std::size_t written_ = 0;
    std::uint64_t pending_ = 0;
    unsigned pendingCount_ = 0;
};

// Code lengths of at most limit bits for the symbols' frequencies, as short as the frequencies allow:
// Huffman's construction, then lengths over the limit brought down while keeping the code complete. Always at
// least two symbols get a code, so every code written is complete, as every decoder accepts.
void buildCodeLengths(std::span<const std::uint32_t> frequencies, unsigned limit,
                      std::span<std::uint8_t> lengths) {
    std::fill(lengths.begin(), lengths.end(), std::uint8_t(0));
    std::vector<unsigned> symbols;
    for (unsigned symbol = 0; symbol < frequencies.size(); ++symbol)
        if (frequencies[symbol] > 0)
            symbols.push_back(symbol);
    for (unsigned symbol = 0; symbols.size() < 2; ++symbol)
        if (frequencies[symbol] == 0)
            symbols.push_back(symbol);
    std::stable_sort(symbols.begin(), symbols.end(),
                     [&](unsigned a, unsigned b) { return frequencies[a] < frequencies[b]; });
    const std::size_t leaves = symbols.size();
    // Leaves ascending by weight, then inner nodes in the order made, which is also ascending: the two
    // lightest nodes are always at the front of one of the two.
    std::vector<std::uint64_t> weight(2 * leaves - 1);
    std::vector<std::size_t> parent(2 * leaves - 1);
    for (std::size_t leaf = 0; leaf < leaves; ++leaf)
        weight[leaf] = std::max<std::uint32_t>(frequencies[symbols[leaf]], 1);
    std::size_t nextLeaf = 0, nextInner = leaves;
    for (std::size_t node = leaves; node < weight.size(); ++node) {
        auto lightest = [&] {
            if (nextLeaf < leaves && (nextInner >= node || weight[nextLeaf] <= weight[nextInner]))
                return nextLeaf++;
            return nextInner++;
        };
        const std::size_t a = lightest(), b = lightest();
        weight[node] = weight[a] + weight[b];
        parent[a] = parent[b] = node;
    }
    std::vector<unsigned> depth(weight.size(), 0);
    std::array<unsigned, 16> lengthCount{};
    for (std::size_t node = weight.size() - 1; node-- > 0;) {
        depth[node] = depth[parent[node]] + 1;
        if (node < leaves)
            ++lengthCount[std::min(depth[node], limit)];
    }
    // Every leaf moved up to the limit made the code overfull; each round takes one leaf off the longest
    // length and splits the longest shorter one into two, lowering the overfill by one.
    std::uint64_t kraft = 0;
    for (unsigned length = 1; length <= limit; ++length)
        kraft += std::uint64_t(lengthCount[length]) << (limit - length);
    for (; kraft > (std::uint64_t(1) << limit); --kraft) {
        --lengthCount[limit];
        unsigned length = limit - 1;
        while (lengthCount[length] == 0)
            --length;
        --lengthCount[length];
        lengthCount[length + 1] += 2;
    }
    // The rarest symbols get the longest codes.
    std::size_t leaf = 0;
    for (unsigned length = limit; length >= 1; --length)
        for (unsigned count = 0; count < lengthCount[length]; ++count)
            lengths[symbols[leaf++]] = std::uint8_t(length);
}

// Canonical codes for the lengths, bit-reversed because deflate sends a code's first bit first in a stream
// that is filled from each byte's low bit.
void assignCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
    std::array<unsigned, 16> countOfLength{};
    for (const std::uint8_t length : lengths)
        ++countOfLength[length];
    countOfLength[0] = 0;
    std::array<unsigned, 16> nextCode{};
    for (unsigned length = 1, code = 0; length < 16; ++length) {
        code = (code + countOfLength[length - 1]) << 1;
        nextCode[length] = code;
    }
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0)
            continue;
        const unsigned code = nextCode[length]++;
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < length; ++bit)
            reversed |= ((code >> bit) & 1) << (length - 1 - bit);
        codes[symbol] = std::uint16_t(reversed);
    }
}

struct PrefixCode {
    std::array<std::uint8_t, literalLengthSymbols> literalLengthLengths{};
    std::array<std::uint8_t, distanceSymbols> distanceLengths{};
    std::array<std::uint16_t, literalLengthSymbols> literalLengthCodes{};
    std::array<std::uint16_t, distanceSymbols> distanceCodes{};

    void assign() {
        assignCodes(literalLengthLengths, literalLengthCodes);
        assignCodes(distanceLengths, distanceCodes);
    }
};

// The code of RFC 1951 3.2.6. It has two literal/length symbols more than a block may use, and as their
// codes come before the 9-bit ones, they are part of the assignment.
const PrefixCode& fixedCode() {
    static const PrefixCode code = [] {
        std::array<std::uint8_t, literalLengthSymbols + 2> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, std::uint8_t(8));
        std::fill(lengths.begin() + 144, lengths.begin() + 256, std::uint8_t(9));
        std::fill(lengths.begin() + 256, lengths.begin() + 280, std::uint8_t(7));
        std::fill(lengths.begin() + 280, lengths.end(), std::uint8_t(8));
        std::array<std::uint16_t, literalLengthSymbols + 2> codes{};
        assignCodes(lengths, codes);
        PrefixCode fixed;
        std::copy_n(lengths.begin(), literalLengthSymbols, fixed.literalLengthLengths.begin());
        std::copy_n(codes.begin(), literalLengthSymbols, fixed.literalLengthCodes.begin());
        fixed.distanceLengths.fill(5);
        assignCodes(fixed.distanceLengths, fixed.distanceCodes);
        return fixed;
    }();
    return code;
}

struct SymbolCounts {
    std::array<std::uint32_t, literalLengthSymbols> literalLength{};
    std::array<std::uint32_t, distanceSymbols> distance{};
    std::uint64_t extraBits = 0;

    explicit SymbolCounts(std::span<const Token> tokens) {
        for (const Token& token : tokens) {
            if (token.length == 0) {
                ++literalLength[token.literalOrDistance];
                continue;
            }
            const unsigned lengthCode = lengthCodes[token.length];
            const unsigned distanceSymbol = distanceCode(token.literalOrDistance);
            ++literalLength[257 + lengthCode];
            ++distance[distanceSymbol];
            extraBits += lengthExtraBits[lengthCode] + distanceExtraBits[distanceSymbol];
        }
        ++literalLength[endOfBlock];
    }

    std::uint64_t bitsWith(const PrefixCode& code) const {
        std::uint64_t bits = extraBits;
        for (unsigned symbol = 0; symbol < literalLengthSymbols; ++symbol)
            bits += std::uint64_t(literalLength[symbol]) * code.literalLengthLengths[symbol];
        for (unsigned symbol = 0; symbol < distanceSymbols; ++symbol)
            bits += std::uint64_t(distance[symbol]) * code.distanceLengths[symbol];
        return bits;
    }
};

// A dynamic block's header: how many codes it lists, and their lengths run-length coded with the code-length
// code (16: repeat the previous length 3 to 6 times, 17: 3 to 10 zeros, 18: 11 to 138 zeros).
struct DynamicHeader {
    struct Item {
        std::uint8_t symbol;
        std::uint8_t repeat; // the extra bits' value
    };
    unsigned literalLengthCount = 257;
    unsigned distanceCount = 1;
    unsigned codeLengthCount = 4;
    std::vector<Item> items;
    std::array<std::uint8_t, codeLengthSymbols> lengths{};
    std::array<std::uint16_t, codeLengthSymbols> codes{};

    explicit DynamicHeader(const PrefixCode& code) {
        for (unsigned symbol = literalLengthSymbols; symbol-- > 257;)
            if (code.literalLengthLengths[symbol] != 0) {
                literalLengthCount = symbol + 1;
                break;
            }
        for (unsigned symbol = distanceSymbols; symbol-- > 0;)
            if (code.distanceLengths[symbol] != 0) {
                distanceCount = symbol + 1;
                break;
            }
        std::vector<std::uint8_t> all(code.literalLengthLengths.begin(),
                                      code.literalLengthLengths.begin() + literalLengthCount);
        all.insert(all.end(), code.distanceLengths.begin(), code.distanceLengths.begin() + distanceCount);
        runLengthCode(all);
        std::array<std::uint32_t, codeLengthSymbols> frequencies{};
        for (const Item& item : items)
            ++frequencies[item.symbol];
        buildCodeLengths(frequencies, 7, lengths);
        assignCodes(lengths, codes);
        for (unsigned count = codeLengthSymbols; count > 4; --count)
            if (lengths[codeLengthOrder[count - 1]] != 0) {
                codeLengthCount = count;
                break;
            }
    }

    std::uint64_t bits() const {
        std::uint64_t total = 5 + 5 + 4 + 3 * codeLengthCount;
        for (const Item& item : items)
            total += lengths[item.symbol] + extraBitsOf(item.symbol);
        return total;
    }

    void write(BitWriter& writer) const {
        writer.put(literalLengthCount - 257, 5);
        writer.put(distanceCount - 1, 5);
        writer.put(codeLengthCount - 4, 4);
        for (unsigned i = 0; i < codeLengthCount; ++i)
            writer.put(lengths[codeLengthOrder[i]], 3);
        for (const Item& item : items) {
            writer.put(codes[item.symbol], lengths[item.symbol]);
            writer.put(item.repeat, extraBitsOf(item.symbol));
        }
    }

  private:
    static unsigned extraBitsOf(unsigned symbol) {
        return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
    }

    void runLengthCode(const std::vector<std::uint8_t>& all) {
        for (std::size_t i = 0; i < all.size();) {
            const std::uint8_t length = all[i];
            std::size_t run = 1;
            while (i + run < all.size() && all[i + run] == length)
                ++run;
            i += run;
            if (length == 0) {
                for (; run >= 11; run -= std::min<std::size_t>(run, 138))
                    items.push_back({18, std::uint8_t(std::min<std::size_t>(run, 138) - 11)});
                if (run >= 3) {
                    items.push_back({17, std::uint8_t(run - 3)});
                    run = 0;
                }
            } else {
                items.push_back({length, 0});
                --run;
                for (; run >= 3; run -= std::min<std::size_t>(run, 6))
                    items.push_back({16, std::uint8_t(std::min<std::size_t>(run, 6) - 3)});
            }
            for (; run > 0; --run)
                items.push_back({length, 0});
        }
    }
};

void writeTokens(BitWriter& writer, std::span<const Token> tokens, const PrefixCode& code) {
    for (const Token& token : tokens) {
        if (token.length == 0) {
            const unsigned literal = token.literalOrDistance;
            writer.put(code.literalLengthCodes[literal], code.literalLengthLengths[literal]);
            continue;
        }
        const unsigned lengthCode = lengthCodes[token.length];
        writer.put(code.literalLengthCodes[257 + lengthCode], code.literalLengthLengths[257 + lengthCode]);
        writer.put(token.length - lengthBase[lengthCode], lengthExtraBits[lengthCode]);
        const unsigned distance = token.literalOrDistance;
        const unsigned distanceSymbol = distanceCode(distance);
        writer.put(code.distanceCodes[distanceSymbol], code.distanceLengths[distanceSymbol]);
        writer.put(distance - distanceBase[distanceSymbol], distanceExtraBits[distanceSymbol]);
    }
    writer.put(code.literalLengthCodes[endOfBlock], code.literalLengthLengths[endOfBlock]);
}

std::uint64_t storedBits(std::size_t bytes) {
    const std::size_t chunks = std::max<std::size_t>(1, (bytes + storedChunkBytes - 1) / storedChunkBytes);
    return std::uint64_t(chunks) * (3 + 7 + 32) + 8 * std::uint64_t(bytes);
}

void writeStored(BitWriter& writer, std::span<const std::uint8_t> bytes, bool last) {
    do {
        const std::size_t chunk = std::min(bytes.size(), storedChunkBytes);
        const bool lastChunk = chunk == bytes.size();
        writer.put(last && lastChunk ? 1 : 0, 3);
        writer.alignToByte();
        writer.put(std::uint32_t(chunk) | (std::uint32_t(~chunk & 0xffff) << 16), 32);
        writer.putBytes(bytes.data(), chunk);
        bytes = bytes.subspan(chunk);
    } while (!bytes.empty());
}

// Writes one block in whichever of the three kinds is shortest.
void writeBlock(BitWriter& writer, std::span<const Token> tokens, std::span<const std::uint8_t> bytes,
                bool last) {
    const SymbolCounts counts(tokens);
    PrefixCode dynamic;
    buildCodeLengths(counts.literalLength, 15, dynamic.literalLengthLengths);
    buildCodeLengths(counts.distance, 15, dynamic.distanceLengths);
    dynamic.assign();
    const DynamicHeader header(dynamic);
    const std::uint64_t dynamicBits = header.bits() + counts.bitsWith(dynamic);
    const std::uint64_t fixedBits = counts.bitsWith(fixedCode());
    if (storedBits(bytes.size()) < std::min(dynamicBits, fixedBits)) {
        writeStored(writer, bytes, last);
    } else if (fixedBits <= dynamicBits) {
        writer.put((last ? 1 : 0) | (1 << 1), 3);
        writeTokens(writer, tokens, fixedCode());
    } else {
        writer.put((last ? 1 : 0) | (2 << 1), 3);
        header.write(writer);
        writeTokens(writer, tokens, dynamic);
    }
}

} // namespace

// The stream is the 2-byte zlib header, the blocks and the 4-byte Adler-32. writeBlock stores a block unless
// fixed or dynamic codes take no more bits than storedBits counts for storing it; their counts leave out the
// 3-bit block header, which storedBits includes. So no block takes more than storedBits(its bytes) + 3 bits:
// 8 bits a byte, 42 a stored chunk (3 header bits, up to 7 to reach a byte boundary, LEN and NLEN), and 3.
// Every block but the last holds tokensPerBlock tokens or more, each of a byte or more, so there are at most
// inputBytes / tokensPerBlock + 1 blocks. A block of b bytes has at most b / storedChunkBytes + 1 chunks, so
// all blocks together at most inputBytes / storedChunkBytes + blocks. As blocks are no more than chunks, the
// blocks take at most 8 inputBytes + 45 chunks bits, which filled up to a whole byte is at most inputBytes +
// 6 chunks bytes. The eight bytes more are a margin against a miscount in the choice of block kind.
std::size_t compressedRowsBound(std::size_t inputBytes) {
    const std::size_t blocks = inputBytes / tokensPerBlock + 1;
    const std::size_t storedChunks = inputBytes / storedChunkBytes + blocks;
    return 2 + inputBytes + 6 * storedChunks + 4 + 8;
}

namespace {

// The zlib stream of bytes, its tokens from parser a block at a time; 0 where compressedRowsBound does not
// fit.
template <typename TokenParser>
std::size_t compressParsed(std::span<const std::uint8_t> bytes, TokenParser& parser,
                           std::span<std::uint8_t> output) {
    // The room is checked once here: the bit writer does not check where it writes, as that would cost a
    // compare for every code written.
    if (bytes.size() > maxRowDeflateBytes || output.size() < compressedRowsBound(bytes.size()))
        return 0;
    std::uint8_t* const out = output.data();
    thread_local std::vector<Token> tokens;
    out[0] = 0x78; // deflate, 32 KiB window
    out[1] = TokenParser::headerLevelByte;
    BitWriter writer(out + 2);
    std::size_t blockStart = 0;
    bool last = false;
    while (!last) {
        tokens.clear();
        last = parser.parse(tokens, tokensPerBlock);
        std::size_t blockBytes = 0;
        for (const Token& token : tokens)
            blockBytes += token.length == 0 ? 1 : token.length;
        writeBlock(writer, tokens, bytes.subspan(blockStart, blockBytes), last);
        blockStart += blockBytes;
    }
    writer.alignToByte();
    std::size_t length = 2 + writer.written();
    const std::uint32_t adler = libdeflate_adler32(1, bytes.data(), bytes.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out[length++] = std::uint8_t(adler >> shift);
    return length;
}

} // namespace

std::size_t compressRows(std::span<const std::uint8_t> rows, std::size_t rowStride,
                         std::span<std::uint8_t> output) {
    if (rows.size() > maxRowDeflateBytes)
        return 0;
    thread_local MatchTables tables;
    Parser parser(rows, std::max<std::size_t>(rowStride, 1), tables);
    return compressParsed(rows, parser, output);
}

std::size_t compressRuns(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> output) {
    RunParser parser(bytes);
    return compressParsed(bytes, parser, output);
}

} // namespace framesmith::imaging
