#pragma once

#include "AnimationDecoder.h"
#include "DecodeLimits.h"
#include "FrameStream.h"
#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace framesmith::python {

// Where an animation comes from: a file, which the engine reads as it reads any (a video only where it needs
// to), or content handed over in memory under a name that messages show. Opened again for every pass through
// its frames, so that passes are independent of each other.
class AnimationSource {
  public:
    static AnimationSource file(std::filesystem::path path);
    static AnimationSource content(std::vector<std::uint8_t> bytes, std::string name);

    const std::filesystem::path& shownPath() const { return shown_; }
    imaging::Result<imaging::FrameStream> openStream(const imaging::DecodeLimits& limits) const;
    imaging::Result<std::unique_ptr<imaging::AnimationDecoder>>
    openDecoder(const imaging::DecodeLimits& limits) const;
    // Its first bytes (fewer where it is shorter), to name its format by.
    std::vector<std::uint8_t> head(std::size_t count) const;

  private:
    std::filesystem::path shown_;
    // Null for a file.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

// "gif", "webp", "apng", "avif", "video" or "still", as the content's first bytes and the stream's facts
// tell it: the decode table picks the decoder by the same signatures.
std::string formatName(const std::vector<std::uint8_t>& head, bool hasStreamFacts);

} // namespace framesmith::python
