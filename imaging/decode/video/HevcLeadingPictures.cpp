#include "HevcLeadingPictures.h"

#include "FfmpegLibraries.h"

#include <vector>

namespace framesmith::imaging {

namespace {

// NAL unit types.
constexpr int raslN = 8;
constexpr int raslR = 9;
constexpr int firstRandomAccess = 16; // BLA_W_LP; BLA up to 18, IDR 19 and 20, CRA 21, reserved to 23
constexpr int lastBrokenLink = 18;
constexpr int cleanRandomAccess = 21;
constexpr int lastRandomAccess = 23;
constexpr int firstNonPicture = 32;
constexpr int endOfSequence = 36;

int unitType(std::uint8_t headerByte) {
    return (headerByte >> 1) & 0x3f;
}

// The first byte of each unit's header, for units after start codes (00 00 01).
std::vector<std::uint8_t> unitHeadersAfterStartCodes(std::span<const std::uint8_t> packet) {
    std::vector<std::uint8_t> headers;
    for (std::size_t k = 0; k + 3 < packet.size(); ++k)
        if (packet[k] == 0 && packet[k + 1] == 0 && packet[k + 2] == 1)
            headers.push_back(packet[k + 3]);
    return headers;
}

std::vector<std::uint8_t> unitHeadersAfterSizes(std::span<const std::uint8_t> packet, int lengthBytes) {
    std::vector<std::uint8_t> headers;
    std::size_t at = 0;
    while (at + std::size_t(lengthBytes) < packet.size()) {
        std::uint64_t size = 0;
        for (int k = 0; k < lengthBytes; ++k)
            size = size << 8 | packet[at + std::size_t(k)];
        at += std::size_t(lengthBytes);
        headers.push_back(packet[at]);
        if (size > packet.size() - at)
            break;
        at += std::size_t(size);
    }
    return headers;
}

} // namespace

HevcLeadingPictures::HevcLeadingPictures(const AVCodecParameters& parameters)
    : hevc_(parameters.codec_id == AV_CODEC_ID_HEVC) {
    // An hvcC record (version 1) names the size of the units' length prefixes; Annex B streams have none.
    if (parameters.extradata_size >= 23 && parameters.extradata[0] == 1)
        lengthBytes_ = (parameters.extradata[21] & 3) + 1;
}

bool HevcLeadingPictures::dropped(std::span<const std::uint8_t> packet) {
    if (!hevc_)
        return false;
    const std::vector<std::uint8_t> headers =
        lengthBytes_ ? unitHeadersAfterSizes(packet, lengthBytes_) : unitHeadersAfterStartCodes(packet);
    for (const std::uint8_t header : headers) {
        const int type = unitType(header);
        if (type == endOfSequence)
            endOfSequence_ = true;
        if (type >= firstNonPicture)
            continue;
        if (type >= firstRandomAccess && type <= lastRandomAccess) {
            // IDR pictures have no leading pictures that refer past them.
            skipsLeading_ =
                !seenRandomAccess_ || type <= lastBrokenLink || (type == cleanRandomAccess && endOfSequence_);
            seenRandomAccess_ = true;
        }
        endOfSequence_ = false;
        return (type == raslN || type == raslR) && skipsLeading_;
    }
    return false;
}

} // namespace framesmith::imaging
