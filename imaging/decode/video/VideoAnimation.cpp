#include "VideoAnimation.h"

#include "DecoderFootprint.h"
#include "EbmlSegment.h"
#include "FfmpegLibraries.h"

#include <algorithm>
#include <cstring>

namespace framesmith::imaging {

namespace {

constexpr std::uint8_t ebmlMagic[4] = {0x1a, 0x45, 0xdf, 0xa3};

bool isEbml(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), ebmlMagic, 4) == 0;
}

// QuickTime files older than the 'ftyp' box begin with one of these atoms.
bool isIsoMedia(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12)
        return false;
    const std::uint8_t* type = bytes.data() + 4;
    return std::memcmp(type, "ftyp", 4) == 0 || std::memcmp(type, "moov", 4) == 0 ||
           std::memcmp(type, "mdat", 4) == 0 || std::memcmp(type, "wide", 4) == 0;
}

// FFmpeg's own VP8 and VP9 decoders ignore the alpha plane a WebM carries beside each frame
// (BlockAdditional); libvpx's decoders, asked by name, decode it as browsers do.
const AVCodec* decoderFor(const AVStream& stream) {
    const AVDictionaryEntry* alpha = ffmpeg().av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    if (alpha && std::strcmp(alpha->value, "1") == 0) {
        if (stream.codecpar->codec_id == AV_CODEC_ID_VP9)
            if (const AVCodec* codec = ffmpeg().avcodec_find_decoder_by_name("libvpx-vp9"))
                return codec;
        if (stream.codecpar->codec_id == AV_CODEC_ID_VP8)
            if (const AVCodec* codec = ffmpeg().avcodec_find_decoder_by_name("libvpx"))
                return codec;
    }
    return ffmpeg().avcodec_find_decoder(stream.codecpar->codec_id);
}

// The codecs phones, cameras, browsers and chat apps write. FFmpeg decodes a hundred more, many of them
// rarely exercised and some writing uninitialised memory into their pictures; a file that names one is
// refused.
bool isDecodedCodec(AVCodecID codec) {
    constexpr AVCodecID decoded[] = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_AV1,
                                     AV_CODEC_ID_VP8,  AV_CODEC_ID_VP9,  AV_CODEC_ID_MPEG4};
    return std::find(std::begin(decoded), std::end(decoded), codec) != std::end(decoded);
}

// A cover picture (an attached still, as an M4A's) is no video.
bool isVideo(const AVStream& stream) {
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The first video stream in a codec we decode, else the first video stream (refused for its codec); -1 where
// there is none.
int videoStreamOf(const AVFormatContext& format) {
    int found = -1;
    for (unsigned k = 0; k < format.nb_streams; ++k) {
        const AVStream& stream = *format.streams[k];
        if (isVideo(stream) && isDecodedCodec(stream.codecpar->codec_id))
            return int(k);
        if (isVideo(stream) && found < 0)
            found = int(k);
    }
    return found;
}

// How the stream is shown: turned as its display matrix says (a phone's rotation), as players and browsers
// turn it.
Orientation orientationOf(const AVStream& stream) {
    std::size_t size = 0;
    const std::uint8_t* const matrix =
        ffmpeg().av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    std::int32_t values[9] = {};
    if (!matrix || size < sizeof values)
        return {};
    std::memcpy(values, matrix, sizeof values);
    return Orientation::fromDisplayMatrix(values);
}

// The demuxer skips the packets of the other streams (a camera file's audio) instead of reading them.
void readOnlyTheVideo(AVFormatContext& format, int video) {
    for (unsigned k = 0; k < format.nb_streams; ++k)
        if (int(k) != video)
            format.streams[k]->discard = AVDISCARD_ALL;
}

// A frame's timestamp; the decoder's guess where the packet had none.
std::int64_t presentationTimeOf(const AVFrame& frame) {
    return frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
}

} // namespace

bool looksLikeVideo(std::span<const std::uint8_t> bytes) {
    return isEbml(bytes) || isIsoMedia(bytes);
}

VideoAnimation::VideoAnimation(std::shared_ptr<const VideoSource> source, const char* demuxer,
                               const DecodeLimits& limits)
    : source_(std::move(source)), demuxer_(demuxer), limits_(limits), memory_(limits.maxDecoderBytes) {}

VideoAnimation::~VideoAnimation() {
    ffmpeg().av_frame_free(&pending_);
    ffmpeg().av_packet_free(&packet_);
    ffmpeg().avcodec_free_context(&codec_);
}

Result<std::unique_ptr<AnimationDecoder>> VideoAnimation::open(std::shared_ptr<const VideoSource> source,
                                                               const DecodeLimits& limits) {
    const char* const demuxer = isEbml(source->head(sizeof ebmlMagic)) ? "matroska" : "mov";
    std::unique_ptr<VideoAnimation> animation(new VideoAnimation(std::move(source), demuxer, limits));
    if (const Status indexed = animation->indexStream(demuxer, limits); !indexed)
        return indexed;
    const VideoIndex& index = animation->index_;
    if (index.frames.empty())
        return Failure{ImagingError::NotDecodable,
                       {},
                       index.damage ? "no frame arrived: " + index.damage->message()
                                    : "the video stream has no frames"};
    // The index's demuxer read to the end; the decoder's starts again from the header.
    if (const Status reading = animation->openInput(); !reading)
        return reading;
    if (const Status opened = animation->openDecoder(limits); !opened)
        return opened;
    if (const Status sized = animation->learnPictureSize(); !sized)
        return sized;
    const FrameInfo& first = index.frames.front();
    if (std::uint64_t(first.width) * std::uint64_t(first.height) * index.frames.size() >
        limits.maxTotalPixels)
        return Failure{ImagingError::TooLarge, {}};
    animation->showTurned(orientationOf(*animation->input_->format()->streams[animation->stream_]));
    return std::unique_ptr<AnimationDecoder>(std::move(animation));
}

Status VideoAnimation::indexStream(const char* demuxer, const DecodeLimits& limits) {
    Result<std::unique_ptr<DemuxerInput>> indexing = DemuxerInput::open(source_, demuxer);
    if (!indexing)
        return indexing.failure();
    AVFormatContext* format = indexing.value()->format();
    stream_ = videoStreamOf(*format);
    if (stream_ < 0)
        return Failure{ImagingError::NotDecodable, "no video stream"};
    readOnlyTheVideo(*format, stream_);
    const AVCodecParameters& parameters = *format->streams[stream_]->codecpar;
    if (!isDecodedCodec(parameters.codec_id))
        return Failure{ImagingError::NotDecodable, std::string("unsupported video codec ") +
                                                       ffmpeg().avcodec_get_name(parameters.codec_id)};
    if (std::uint64_t(parameters.width) * std::uint64_t(parameters.height) > limits.maxCanvasPixels)
        return Failure{ImagingError::TooLarge, {}};
    if (parameters.width > 0 && parameters.height > 0)
        if (const Status fits = decoderFits(parameters, parameters.width, parameters.height); !fits)
            return fits;
    // The EBML header and the Segment's start come first, in a few dozen bytes.
    const std::vector<std::uint8_t> head = source_->head(4096);
    index_ = VideoIndex::read(format, stream_, limits,
                              isEbml(head) ? firstElementPastItsCluster(*source_) : std::nullopt);
    const std::optional<std::uint64_t> segmentEnd = isEbml(head) ? ebmlSegmentEnd(head) : std::nullopt;
    const auto count = std::uint32_t(index_.frames.size());
    if (segmentEnd && *segmentEnd > source_->size() && !index_.damage && count < limits.maxFrameCount)
        index_.damage = Damage{Damage::Cause::DataEnds, count + 1};
    // A fault the demuxer told only its log (an element it could not place) ends the frames where it was.
    if (!index_.damage && indexing.value()->loggedError() && count < limits.maxFrameCount)
        index_.damage = Damage{Damage::Cause::BadData, count + 1};
    return Status::success();
}

Status VideoAnimation::openInput() {
    Result<std::unique_ptr<DemuxerInput>> opened = DemuxerInput::open(source_, demuxer_);
    if (!opened)
        return opened.failure();
    input_ = std::move(opened.value());
    readOnlyTheVideo(*input_->format(), stream_);
    return Status::success();
}

// FFmpeg's mov demuxer leaves the size of an MPEG-4 video to the stream, as its sample entry may be wrong:
// the first frame, decoded within the limits, tells it, and waits to be shown. Where the container gives a
// size, nothing is decoded here: describing a file reads its index alone.
Status VideoAnimation::learnPictureSize() {
    if (index_.frames.front().width > 0 && index_.frames.front().height > 0)
        return Status::success();
    if (!holdFrame())
        return stopsAt_ ? Failure{ImagingError::TooLarge,
                                  {},
                                  "the first frame's picture is past the memory budget"}
                        : Failure{ImagingError::NotDecodable,
                                  {},
                                  "the first frame, which tells the picture size, did not decode"};
    for (FrameInfo& frame : index_.frames) {
        frame.width = pending_->width;
        frame.height = pending_->height;
    }
    return decoderFits(*input_->format()->streams[stream_]->codecpar, pending_->width, pending_->height);
}

// Refused before a frame is decoded: a stream whose decoder may hold more pictures than the budget allows.
Status VideoAnimation::decoderFits(const AVCodecParameters& parameters, int width, int height) const {
    const std::uint64_t footprint = decoderFootprint(parameters, width, height, limits_.decoderThreads);
    if (footprint <= limits_.maxDecoderBytes)
        return Status::success();
    return Failure{ImagingError::TooLarge,
                   {},
                   "its decoder may hold " + std::to_string(footprint >> 20) + " MiB of pictures, " +
                       std::to_string(limits_.maxDecoderBytes >> 20) + " MiB allowed"};
}

Status VideoAnimation::openDecoder(const DecodeLimits& limits) {
    const AVStream& stream = *input_->format()->streams[stream_];
    const AVCodec* decoder = decoderFor(stream);
    if (!decoder)
        return Failure{ImagingError::NotDecodable,
                       {},
                       std::string("no decoder for ") + ffmpeg().avcodec_get_name(stream.codecpar->codec_id)};
    codecName_ = ffmpeg().avcodec_get_name(stream.codecpar->codec_id);
    ffmpeg().avcodec_free_context(&codec_);
    codec_ = ffmpeg().avcodec_alloc_context3(decoder);
    if (!packet_)
        packet_ = ffmpeg().av_packet_alloc();
    if (!pending_)
        pending_ = ffmpeg().av_frame_alloc();
    if (!codec_ || !packet_ || !pending_)
        return Failure{ImagingError::OutOfMemory, {}};
    if (const int copied = ffmpeg().avcodec_parameters_to_context(codec_, stream.codecpar); copied < 0)
        return Failure{ImagingError::NotDecodable, {}, "FFmpeg: " + ffmpegText(copied)};
    codec_->pkt_timebase = stream.time_base;
    // Frame threads only as the run grants them: where its workers have a file each, they keep the cores
    // busy encoding, and every further frame thread holds a picture of its own.
    codec_->thread_count = int(std::max(limits.decoderThreads, 1u));
    codec_->thread_type = FF_THREAD_FRAME;
    // The decoder refuses a picture larger than this before it allocates it, whatever the container said.
    codec_->max_pixels = std::int64_t(std::min<std::uint64_t>(limits.maxCanvasPixels, INT64_MAX));
    memory_.attach(*codec_);
    if (const int opened = ffmpeg().avcodec_open2(codec_, decoder, nullptr); opened < 0)
        return Failure{ImagingError::NotDecodable,
                       {},
                       std::string("FFmpeg's ") + decoder->name + " decoder: " + ffmpegText(opened)};
    return Status::success();
}

void VideoAnimation::showTurned(Orientation orientation) {
    const FrameInfo stored = index_.frames.front();
    picture_ = std::make_unique<VideoPicture>(stored.width, stored.height, orientation, limits_.pool);
    for (FrameInfo& frame : index_.frames) {
        frame.width = picture_->shownWidth();
        frame.height = picture_->shownHeight();
    }
}

std::optional<Damage> VideoAnimation::damage() const {
    // A picture past the memory budget ends the frames where it stands, before any damage the index found.
    if (stopsAt_ && (!index_.damage || *stopsAt_ + 1 < index_.damage->frameNumber))
        return Damage{Damage::Cause::BadData, *stopsAt_ + 1};
    // A frame that did not decode is known once it is composed; damage the index found says more.
    if (!index_.damage && firstUndecoded_)
        return Damage{Damage::Cause::BadData, *firstUndecoded_ + 1};
    return index_.damage;
}

// Made when the first frame is composed: describing a file needs none. A canvas taken in exchange may be
// empty or have held a frame of another size.
Canvas& VideoAnimation::allocatedCanvas() {
    canvas_.reshape(width(), height());
    return canvas_;
}

// Every frame is drawn whole, or cleared where it did not decode: nothing of the canvas before shows.
bool VideoAnimation::exchangeCanvas(Canvas& spare) {
    std::swap(canvas_, spare);
    return true;
}

std::optional<StreamFacts> VideoAnimation::streamFacts() const {
    double seconds = 0;
    for (const FrameInfo& frame : index_.frames)
        seconds += frame.delaySeconds();
    return StreamFacts{codecName_, seconds > 0 ? double(index_.frames.size()) / seconds : 0.0,
                       picture_->orientation()};
}

// Frames shown at the same time (a file may say so) take the indices from the first of them on, in decoding
// order.
std::uint32_t VideoAnimation::frameShownAt(std::int64_t time) {
    repeats_ = time == lastTime_ ? repeats_ + 1 : 0;
    lastTime_ = time;
    const std::uint32_t first = index_.frameAt(time);
    const std::uint32_t repeated = first + repeats_;
    return repeated < frameCount() && index_.presentationTimes[repeated] == time ? repeated : first;
}

const Canvas& VideoAnimation::composeFrame() {
    Canvas& canvas = allocatedCanvas();
    bool drawn = false;
    while (!(stopsAt_ && nextIndex_ >= *stopsAt_) && holdFrame()) {
        const std::uint32_t at = pendingIndex_;
        // A frame after the one asked for waits: the one asked for did not decode.
        if (at > nextIndex_)
            break;
        // Frames before the one asked for are the lead-in from a keyframe.
        const bool asked = at == nextIndex_;
        drawn = asked && convertPending();
        ffmpeg().av_frame_unref(pending_);
        pendingValid_ = false;
        if (asked)
            break;
    }
    // A frame that did not decode is transparent, however it was reached: the frame before it differs
    // between decoding in order and starting again from a keyframe.
    if (!drawn) {
        std::fill(canvas.rgba.begin(), canvas.rgba.end(), std::uint8_t(0));
        firstUndecoded_ = std::min(firstUndecoded_.value_or(nextIndex_), nextIndex_);
    }
    ++nextIndex_;
    return canvas;
}

// A frame's index is found once, when it is decoded: a frame that waits keeps it.
bool VideoAnimation::holdFrame() {
    if (pendingValid_)
        return true;
    if (!receiveFrame())
        return false;
    const std::int64_t time = presentationTimeOf(*pending_);
    pendingIndex_ = time == AV_NOPTS_VALUE ? nextIndex_ : frameShownAt(time);
    pendingValid_ = true;
    return true;
}

bool VideoAnimation::receiveFrame() {
    if (!codec_) // making the decoder anew failed
        return false;
    // A decoder that keeps failing without taking packets would keep this loop going forever.
    for (int failures = 0; failures < 64;) {
        const int received = ffmpeg().avcodec_receive_frame(codec_, pending_);
        if (received == 0)
            return true;
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN)) {
            ++failures;
            if (stoppedByTheBudget())
                return false;
            continue;
        }
        if (inputEnded_)
            return false;
        if (ffmpeg().av_read_frame(input_->format(), packet_) < 0) {
            inputEnded_ = true;
            ffmpeg().avcodec_send_packet(codec_, nullptr); // drains the frames the decoder still holds
            continue;
        }
        // A packet the codec refuses is skipped: its frame is missing, the ones after it may decode.
        if (packet_->stream_index == stream_) {
            fedUntil_ = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
            if (ffmpeg().avcodec_send_packet(codec_, packet_) < 0)
                ++failures;
        }
        ffmpeg().av_packet_unref(packet_);
        if (stoppedByTheBudget())
            return false;
    }
    return false;
}

// A picture the decoder could not have within the budget, refused by its max_pixels (a stream that grows to
// 12000 x 12000 partway) or by the count of its pictures' bytes, ends the frames at the one asked for: it is
// never squeezed into the canvas, and later frames would only be refused again.
bool VideoAnimation::stoppedByTheBudget() {
    const bool tooLarge =
        std::uint64_t(codec_->width) * std::uint64_t(codec_->height) > limits_.maxCanvasPixels;
    if (!tooLarge && !memory_.refused())
        return false;
    stopsAt_ = std::min(stopsAt_.value_or(nextIndex_), nextIndex_);
    return true;
}

bool VideoAnimation::convertPending() {
    return picture_->draw(*pending_, canvas_);
}

void VideoAnimation::resumeFrom(std::uint32_t index, const Canvas&) {
    // Frames are whole pictures: the canvas they were to be drawn on does not matter. Going back starts again
    // from a keyframe, and so does going forward past a keyframe the decoder has not reached yet, instead of
    // decoding every frame between; a nearer frame decodes on.
    if (index < nextIndex_ || (index > nextIndex_ && keyframeAhead(index)))
        seekBefore(index);
    nextIndex_ = index;
}

bool VideoAnimation::keyframeAhead(std::uint32_t index) const {
    return index_.seekable && index < frameCount() && index_.keyframeBefore(index).decodingTime > fedUntil_;
}

void VideoAnimation::seekBefore(std::uint32_t index) {
    ffmpeg().av_frame_unref(pending_);
    pendingValid_ = false;
    inputEnded_ = false;
    lastTime_ = AV_NOPTS_VALUE;
    fedUntil_ = INT64_MIN;
    // A decoder made anew, since not every one forgets all it saw when flushed (libvpx's keeps its reference
    // frames, which a damaged keyframe then shows through).
    if (!openDecoder(limits_))
        ffmpeg().avcodec_free_context(&codec_);
    const VideoIndex::Keyframe keyframe = index_.keyframeBefore(index);
    const bool fromTheStart =
        index_.keyframes.empty() || keyframe.decodingTime == index_.keyframes.front().decodingTime;
    if (index_.seekable && !fromTheStart &&
        ffmpeg().av_seek_frame(input_->format(), stream_, keyframe.presentationTime, AVSEEK_FLAG_BACKWARD) >=
            0)
        return;
    // A fresh demuxer reads the packets exactly as the index read them; where it cannot be made, the input
    // left at its end ends the frames.
    (void)openInput();
}

} // namespace framesmith::imaging
