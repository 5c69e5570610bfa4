#pragma once

#include "AnimationDecoder.h"
#include "DecodeLimits.h"
#include "FileBytes.h"
#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace framesmith::imaging {

// One row of the table that opens files: how a format knows its files by their first bytes, and how it opens
// one. A new format is a folder of its own beside gif/, apng/, webp/ and still/, and one row in the table.
struct DecoderFormat {
    bool (*sniff)(std::span<const std::uint8_t> bytes);
    // Reads the whole content and indexes its frames; nothing is composed yet.
    Result<std::unique_ptr<AnimationDecoder>> (*open)(FileContent bytes, const DecodeLimits& limits);
    // Opens the file itself, where the format reads only the parts of it it needs as it goes (a video: its
    // index and the packets at hand); null where the whole content is read first.
    Result<std::unique_ptr<AnimationDecoder>> (*openFile)(const std::filesystem::path& path,
                                                          const DecodeLimits& limits) = nullptr;
};

// The open of a format whose decoder is made from the file's bytes and the index made of them (GIF, APNG).
template <class Animation, class Index, class... Extra>
Result<std::unique_ptr<AnimationDecoder>> openIndexed(FileContent&& bytes, Result<Index> index,
                                                      Extra&&... extra) {
    if (!index)
        return index.failure();
    return std::unique_ptr<AnimationDecoder>(
        new Animation(std::move(bytes), std::move(index.value()), std::forward<Extra>(extra)...));
}

} // namespace framesmith::imaging
