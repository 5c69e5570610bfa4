#include "DecoderFootprint.h"

#include "FfmpegLibraries.h"

#include <algorithm>
#include <span>

namespace framesmith::imaging {

namespace {

struct Layout {
    int bitDepth = 8;
    int chroma = 1; // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int level = 0;  // the codec's level number (H.264: level_idc; H.265: general_level_idc); 0 unknown
};

// avcC: profile, level, then the parameter sets; high profiles add the chroma layout and bit depths.
Layout h264Layout(std::span<const std::uint8_t> record) {
    Layout layout;
    if (record.size() < 7 || record[0] != 1)
        return layout;
    layout.level = record[3];
    std::size_t at = 5;
    for (int list = 0; list < 2 && at < record.size(); ++list) {
        const int count = list == 0 ? record[at] & 0x1f : record[at];
        ++at;
        for (int k = 0; k < count && at + 2 <= record.size(); ++k)
            at += 2 + std::size_t(record[at] << 8 | record[at + 1]);
    }
    const int profile = record[1];
    const bool highProfile = profile == 100 || profile == 110 || profile == 122 || profile == 244;
    if (highProfile && at + 3 <= record.size()) {
        layout.chroma = record[at] & 3;
        layout.bitDepth = std::max((record[at + 1] & 7) + 8, (record[at + 2] & 7) + 8);
    }
    return layout;
}

// hvcC: the general level at byte 12, the chroma layout and bit depths at 16 to 18.
Layout hevcLayout(std::span<const std::uint8_t> record) {
    Layout layout;
    if (record.size() < 23 || record[0] != 1)
        return layout;
    layout.level = record[12];
    layout.chroma = record[16] & 3;
    layout.bitDepth = std::max((record[17] & 7) + 8, (record[18] & 7) + 8);
    return layout;
}

std::uint64_t pictureBytes(const Layout& layout, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t sampleBytes = layout.bitDepth > 8 ? 2 : 1;
    const std::uint64_t chromaWidth = layout.chroma == 3 ? width : (width + 1) / 2;
    const std::uint64_t chromaHeight = layout.chroma == 1 ? (height + 1) / 2 : height;
    const std::uint64_t chromaSamples = layout.chroma == 0 ? 0 : 2 * chromaWidth * chromaHeight;
    return (width * height + chromaSamples) * sampleBytes;
}

// H.264's largest decoded picture buffer at a level, in macroblocks.
std::uint64_t h264DpbMacroblocks(int level) {
    constexpr struct {
        int level;
        std::uint64_t macroblocks;
    } limits[] = {{10, 396},    {11, 900},    {12, 2376},   {13, 2376},   {20, 2376},
                  {21, 4752},   {22, 8100},   {30, 8100},   {31, 18000},  {32, 20480},
                  {40, 32768},  {41, 32768},  {42, 34816},  {50, 110400}, {51, 184320},
                  {52, 184320}, {60, 696320}, {61, 696320}, {62, 696320}};
    for (const auto& limit : limits)
        if (limit.level == level)
            return limit.macroblocks;
    return 0;
}

// H.265's largest picture at a level, in luma samples.
std::uint64_t hevcLargestPicture(int level) {
    constexpr struct {
        int level;
        std::uint64_t samples;
    } limits[] = {{30, 36864},     {60, 122880},    {63, 245760},   {90, 552960},   {93, 983040},
                  {120, 2228224},  {123, 2228224},  {150, 8912896}, {153, 8912896}, {156, 8912896},
                  {180, 35651584}, {183, 35651584}, {186, 35651584}};
    for (const auto& limit : limits)
        if (limit.level == level)
            return limit.samples;
    return 0;
}

constexpr std::uint64_t mostReferences = 16;

std::uint64_t h264References(int level, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
    const std::uint64_t dpb = h264DpbMacroblocks(level);
    return dpb >= macroblocks ? std::clamp<std::uint64_t>(dpb / macroblocks, 1, mostReferences)
                              : mostReferences;
}

// Smaller pictures than the level's largest may keep more: 6 at the largest, up to 16 at a quarter of it.
std::uint64_t hevcReferences(int level, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t largest = hevcLargestPicture(level);
    const std::uint64_t samples = width * height;
    if (largest == 0 || samples > largest || 4 * samples <= largest)
        return mostReferences;
    return 2 * samples <= largest ? 12 : 4 * samples <= 3 * largest ? 8 : 6;
}

std::uint64_t referencesOf(AVCodecID codec, const Layout& layout, std::uint64_t width, std::uint64_t height) {
    switch (codec) {
    case AV_CODEC_ID_H264:
        return h264References(layout.level, width, height);
    case AV_CODEC_ID_HEVC:
        return hevcReferences(layout.level, width, height);
    case AV_CODEC_ID_VP8:
        return 3; // the last, golden and alternate reference frames
    case AV_CODEC_ID_MPEG4:
        return 2; // the pictures either side of a B-picture
    default:
        return 8; // VP9's and AV1's reference slots
    }
}

} // namespace

std::uint64_t decoderFootprint(const AVCodecParameters& parameters, int width, int height, unsigned threads) {
    const std::span<const std::uint8_t> record(parameters.extradata,
                                               std::size_t(std::max(parameters.extradata_size, 0)));
    const Layout layout = parameters.codec_id == AV_CODEC_ID_H264   ? h264Layout(record)
                          : parameters.codec_id == AV_CODEC_ID_HEVC ? hevcLayout(record)
                                                                    : Layout{};
    const auto w = std::uint64_t(width);
    const auto h = std::uint64_t(height);
    const int known =
        parameters.format >= 0
            ? ffmpeg().av_image_get_buffer_size(AVPixelFormat(parameters.format), width, height, 1)
            : -1;
    const std::uint64_t picture = known > 0 ? std::uint64_t(known) : pictureBytes(layout, w, h);
    // The pictures being decoded, one a frame thread, and one decoded ahead that waits to be shown.
    return picture * (referencesOf(parameters.codec_id, layout, w, h) + std::max(threads, 1u) + 1);
}

} // namespace framesmith::imaging
