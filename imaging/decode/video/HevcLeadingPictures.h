#pragma once

#include <cstdint>
#include <span>

struct AVCodecParameters;

namespace framesmith::imaging {

// The H.265 pictures a decoder that starts at a stream's first picture drops, read from the packets in
// decoding order without decoding them: the leading pictures (RASL) of the random access point it starts
// at, which refer to pictures before it that it never saw. A trimmed open-GOP stream starts with some; they
// are neither frames nor damage.
class HevcLeadingPictures {
  public:
    explicit HevcLeadingPictures(const AVCodecParameters& parameters);

    // Whether the decoder drops the picture in this packet, the next one in decoding order.
    bool dropped(std::span<const std::uint8_t> packet);

  private:
    bool hevc_ = false;
    int lengthBytes_ = 0; // of each unit's size prefix (hvcC); 0 where units follow start codes
    bool seenRandomAccess_ = false;
    bool endOfSequence_ = false;
    bool skipsLeading_ = false; // the random access point decoding reached last starts a sequence afresh
};

} // namespace framesmith::imaging
