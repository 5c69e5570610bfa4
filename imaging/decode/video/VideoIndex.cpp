#include "VideoIndex.h"

#include "FfmpegLibraries.h"
#include "HevcLeadingPictures.h"

#include <algorithm>
#include <memory>

namespace framesmith::imaging {

namespace {

struct PacketDeleter {
    void operator()(AVPacket* packet) const { ffmpeg().av_packet_free(&packet); }
};

struct PacketTimes {
    std::int64_t presentation = 0;
    std::int64_t duration = 0;
};

// Each frame lasts until the next one is shown. The last one lasts as long as its packet says, or else the
// stream's usual frame interval.
std::vector<FrameInfo> framesFrom(const std::vector<PacketTimes>& packets, AVRational timeBase, int width,
                                  int height) {
    std::vector<FrameInfo> frames(packets.size(), FrameInfo{0, 0, width, height});
    const std::uint64_t ticksPerSecond = std::uint64_t(timeBase.den);
    for (std::size_t k = 0; k + 1 < packets.size(); ++k)
        setDelay(frames[k],
                 std::uint64_t(packets[k + 1].presentation - packets[k].presentation) *
                     std::uint64_t(timeBase.num),
                 ticksPerSecond);
    if (!packets.empty()) {
        std::int64_t last = packets.back().duration;
        if (last <= 0 && packets.size() > 1)
            last = (packets.back().presentation - packets.front().presentation) /
                   std::int64_t(packets.size() - 1);
        setDelay(frames.back(), std::uint64_t(std::max<std::int64_t>(last, 0)) * std::uint64_t(timeBase.num),
                 ticksPerSecond);
    }
    for (FrameInfo& frame : frames) {
        frame.blend = Blend::Source;
        frame.playsStoredDelay = true;
    }
    return frames;
}

} // namespace

VideoIndex VideoIndex::read(AVFormatContext* format, int stream, const DecodeLimits& limits,
                            std::optional<std::uint64_t> badDataAt) {
    VideoIndex index;
    std::vector<PacketTimes> packets;
    const std::unique_ptr<AVPacket, PacketDeleter> packet(ffmpeg().av_packet_alloc());
    if (!packet) {
        index.damage = Damage{Damage::Cause::DataEnds, 1};
        return index;
    }
    int status = 0;
    std::int64_t discarded = 0;
    HevcLeadingPictures leading(*format->streams[stream]->codecpar);
    while (packets.size() < limits.maxFrameCount &&
           (status = ffmpeg().av_read_frame(format, packet.get())) >= 0) {
        const bool ours = packet->stream_index == stream;
        const bool cutShort = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
        // A decoder drops what such packets decode to: the frames before an edit list's start, and the
        // leading pictures of the point a trimmed stream starts at.
        const bool leadingDropped = ours && leading.dropped({packet->data, std::size_t(packet->size)});
        const bool shown = (packet->flags & AV_PKT_FLAG_DISCARD) == 0 && !leadingDropped;
        const std::int64_t presentation = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const std::int64_t duration = packet->duration;
        const bool pastBadData = badDataAt && packet->pos >= 0 && std::uint64_t(packet->pos) >= *badDataAt;
        if (ours && packet->flags & AV_PKT_FLAG_KEY)
            index.keyframes.push_back(
                Keyframe{packet->dts != AV_NOPTS_VALUE ? packet->dts : presentation, presentation});
        ffmpeg().av_packet_unref(packet.get());
        if (ours && !shown)
            ++discarded;
        if (ours && pastBadData) {
            index.damage = Damage{Damage::Cause::BadData, std::uint32_t(packets.size()) + 1};
            break;
        }
        if (!ours || !shown)
            continue;
        if (cutShort || presentation == AV_NOPTS_VALUE) {
            index.damage = Damage{cutShort ? Damage::Cause::DataEnds : Damage::Cause::BadData,
                                  std::uint32_t(packets.size()) + 1};
            break;
        }
        packets.push_back(PacketTimes{presentation, duration});
    }
    const AVStream* video = format->streams[stream];
    const std::uint32_t count = std::uint32_t(packets.size());
    if (!index.damage && status < 0 && status != AVERROR_EOF)
        index.damage = Damage{
            status == AVERROR_INVALIDDATA ? Damage::Cause::BadData : Damage::Cause::DataEnds, count + 1};
    // An MP4 cut off before its last samples ends without an error: its sample table still counts them,
    // and the samples a trim's edit list leaves unshown.
    if (!index.damage && status == AVERROR_EOF && video->nb_frames > std::int64_t(count) + discarded)
        index.damage = Damage{Damage::Cause::DataEnds, count + 1};
    std::sort(packets.begin(), packets.end(),
              [](const PacketTimes& a, const PacketTimes& b) { return a.presentation < b.presentation; });
    for (const PacketTimes& times : packets)
        index.presentationTimes.push_back(times.presentation);
    // A seek asks for a keyframe's presentation time and lands by decoding times: both must rise.
    const auto outOfOrder = [](const Keyframe& a, const Keyframe& b) {
        return a.decodingTime >= b.decodingTime || a.presentationTime >= b.presentationTime;
    };
    index.seekable = std::adjacent_find(index.presentationTimes.begin(), index.presentationTimes.end()) ==
                         index.presentationTimes.end() &&
                     std::adjacent_find(index.keyframes.begin(), index.keyframes.end(), outOfOrder) ==
                         index.keyframes.end();
    index.frames = framesFrom(packets, video->time_base, video->codecpar->width, video->codecpar->height);
    return index;
}

// For times 0, 40, 80: 40 gives 1, 41 gives 2 and 81 gives 3.
std::uint32_t VideoIndex::frameAt(std::int64_t presentationTime) const {
    const auto found = std::lower_bound(presentationTimes.begin(), presentationTimes.end(), presentationTime);
    return std::uint32_t(found - presentationTimes.begin());
}

VideoIndex::Keyframe VideoIndex::keyframeBefore(std::uint32_t index) const {
    const std::int64_t wanted = presentationTimes[index];
    // Frames shown at the same time are told apart by their decoding order alone: decoding starts before the
    // first of them.
    const bool firstAtItsTime = frameAt(wanted) == index;
    Keyframe start = keyframes.empty() ? Keyframe{wanted, wanted} : keyframes.front();
    for (const Keyframe& keyframe : keyframes)
        if (keyframe.presentationTime < wanted || (firstAtItsTime && keyframe.presentationTime == wanted))
            start = keyframe;
    return start;
}

} // namespace framesmith::imaging
