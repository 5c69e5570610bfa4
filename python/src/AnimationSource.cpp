/*
 * Opens an animation from a path or from bytes held in memory, and names its format from its first
 * bytes. Whether bytes_ is set picks the branch in openStream, openDecoder and head, while shown_
 * is the path to open or only the name to show. formatName is independent of the source: it works
 * on a head already read and on whether the stream had facts.
 */
#include "AnimationSource.h"

#include "OutOfMemory.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>

namespace framesmith::python {

AnimationSource AnimationSource::file(std::filesystem::path path) {
    AnimationSource source;
    source.shown_ = std::move(path);
    return source;
}

AnimationSource AnimationSource::content(std::vector<std::uint8_t> bytes, std::string name) {
    AnimationSource source;
    source.shown_ = std::move(name);
    // Copies of the source share this one constant vector, so copying a source does not duplicate
    // its content.
    source.bytes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return source;
}

imaging::Result<imaging::FrameStream> AnimationSource::openStream(const imaging::DecodeLimits& limits) const {
    return imaging::outOfMemoryAsFailure([&]() -> imaging::Result<imaging::FrameStream> {
        if (bytes_)
            return imaging::FrameStream::openBytes(*bytes_, limits);
        return imaging::FrameStream::open(shown_, limits);
    });
}

imaging::Result<std::unique_ptr<imaging::AnimationDecoder>>
AnimationSource::openDecoder(const imaging::DecodeLimits& limits) const {
    return imaging::outOfMemoryAsFailure([&] {
        return bytes_ ? imaging::openAnimation(std::span<const std::uint8_t>(*bytes_), limits)
                      : imaging::openAnimation(shown_, limits);
    });
}

// gcount() trims the buffer to what was read, so a short file gives fewer bytes and one that
// cannot be opened gives none.
std::vector<std::uint8_t> AnimationSource::head(std::size_t count) const {
    if (bytes_)
        return {bytes_->begin(), bytes_->begin() + std::ptrdiff_t(std::min(count, bytes_->size()))};
    std::vector<std::uint8_t> bytes(count);
    std::ifstream file(shown_, std::ios::binary);
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
    bytes.resize(std::size_t(file.gcount()));
    return bytes;
}

namespace {

bool startsWith(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::string_view text) {
    // The length is checked first, so a head too short for the text is a mismatch and memcmp stays
    // inside the vector.
    return bytes.size() >= offset + text.size() &&
           std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

// Checks no bounds: the caller makes sure that four bytes follow offset.
std::uint32_t bigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint32_t(bytes[offset]) << 24 | std::uint32_t(bytes[offset + 1]) << 16 |
           std::uint32_t(bytes[offset + 2]) << 8 | std::uint32_t(bytes[offset + 3]);
}

// A PNG is animated when an acTL chunk comes before its image data.
bool animatedPng(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t offset = 8; offset + 8 <= bytes.size();) {
        if (startsWith(bytes, offset + 4, "acTL"))
            return true;
        if (startsWith(bytes, offset + 4, "IDAT"))
            return false;
        // Length, type and checksum take 4 bytes each around the data: an IHDR of 13 data bytes at
        // 8 puts the next chunk at 8 + 12 + 13 = 33.
        offset += 12 + std::size_t(bigEndian32(bytes, offset));
    }
    return false;
}

// An ISOBMFF file whose 'ftyp' box names an AVIF brand, major or compatible.
bool avifBrand(const std::vector<std::uint8_t>& bytes) {
    if (!startsWith(bytes, 4, "ftyp"))
        return false;
    // The box may claim more than the head holds, so the smaller size bounds the search. With a
    // size of 32 in a longer head, offsets 8 to 28 are compared.
    const std::size_t boxEnd = std::min<std::size_t>(bigEndian32(bytes, 0), bytes.size());
    for (std::size_t offset = 8; offset + 4 <= boxEnd; offset += 4) {
        if (startsWith(bytes, offset, "avif") || startsWith(bytes, offset, "avis"))
            return true;
    }
    return false;
}

} // namespace

std::string formatName(const std::vector<std::uint8_t>& head, bool hasStreamFacts) {
    if (hasStreamFacts)
        return avifBrand(head) ? "avif" : "video";
    if (startsWith(head, 0, "GIF8"))
        return "gif";
    if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP"))
        return "webp";
    if (startsWith(head, 0, "\x89PNG\r\n\x1a\n"))
        return animatedPng(head) ? "apng" : "still";
    return "still";
}

} // namespace framesmith::python
