/*
 * Runs a named FFmpeg demuxer over a VideoSource, answering its reads and seeks from one byte
 * position kept in the DemuxerInput. FFmpeg holds the object's raw address as the callbacks'
 * opaque pointer, so the object has to stay put and outlive the format context. A process-wide
 * table keyed by context address carries errors from FFmpeg's single log callback back to the
 * instance whose demuxer logged them. loadFfmpeg() must have succeeded before open() is called.
 */
#include "DemuxerInput.h"

#include "FfmpegLibraries.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace framesmith::imaging {

namespace {

constexpr int bufferBytes = 64 * 1024;

// The demuxers open, by their contexts, and which of them logged an error since it was opened.
struct OpenDemuxers {
    std::mutex mutex;
    std::unordered_map<const void*, bool> loggedError;
};

OpenDemuxers& openDemuxers() {
    static OpenDemuxers demuxers;
    return demuxers;
}

} // namespace

Result<std::unique_ptr<DemuxerInput>> DemuxerInput::open(std::shared_ptr<const VideoSource> source,
                                                         const char* demuxerName) {
    // FFmpeg's own lines would reach the terminal without the file's name, on whichever thread decodes, and
    // say again what the index reports as the file's damage ("File ended prematurely"): they are only noted.
    static std::once_flag quieted;
    std::call_once(quieted, [] {
        ffmpeg().av_log_set_level(AV_LOG_QUIET);
        ffmpeg().av_log_set_callback(&DemuxerInput::noteLogLine);
    });
    // From here on an early return leaves the cleanup of format_ and io_ to the destructor, which
    // copes with either still being null.
    std::unique_ptr<DemuxerInput> input(new DemuxerInput(std::move(source)));
    const AVInputFormat* demuxer = ffmpeg().av_find_input_format(demuxerName);
    if (!demuxer)
        return Failure{
            ImagingError::NotDecodable, {}, std::string("FFmpeg has no ") + demuxerName + " demuxer"};
    input->format_ = ffmpeg().avformat_alloc_context();
    auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(bufferBytes));
    if (!input->format_ || !buffer) {
        // The buffer has no owner until avio_alloc_context succeeds, so both failures before that
        // free it by hand; av_free accepts null.
        ffmpeg().av_free(buffer);
        return Failure{ImagingError::OutOfMemory, {}};
    }
    input->io_ = ffmpeg().avio_alloc_context(buffer, bufferBytes, 0, input.get(), &DemuxerInput::read,
                                             nullptr, &DemuxerInput::seek);
    if (!input->io_) {
        ffmpeg().av_free(buffer);
        return Failure{ImagingError::OutOfMemory, {}};
    }
    input->format_->pb = input->io_;
    input->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A file's references to other files (QuickTime's external data references) are not followed.
    AVDictionary* options = nullptr;
    ffmpeg().av_dict_set(&options, "protocol_whitelist", "", 0);
    const int opened = ffmpeg().avformat_open_input(&input->format_, nullptr, demuxer, &options);
    ffmpeg().av_dict_free(&options);
    if (opened < 0) // avformat_open_input frees the context on failure
        return Failure{ImagingError::NotDecodable,
                       {},
                       std::string("FFmpeg's ") + demuxerName + " demuxer: " + ffmpegText(opened)};
    const std::lock_guard lock(openDemuxers().mutex);
    // Entered only once opening succeeded, so loggedError() does not count lines logged during the
    // open itself.
    openDemuxers().loggedError[input->format_] = false;
    return input;
}

bool DemuxerInput::loggedError() const {
    const std::lock_guard lock(openDemuxers().mutex);
    const auto found = openDemuxers().loggedError.find(format_);
    return found != openDemuxers().loggedError.end() && found->second;
}

// FFmpeg's levels fall as severity rises: AV_LOG_WARNING (24) returns at once, AV_LOG_ERROR (16)
// and AV_LOG_FATAL (8) are noted. Contexts absent from the table are ignored.
void DemuxerInput::noteLogLine(void* context, int level, const char*, va_list) {
    if (level > AV_LOG_ERROR)
        return;
    const std::lock_guard lock(openDemuxers().mutex);
    if (const auto found = openDemuxers().loggedError.find(context);
        found != openDemuxers().loggedError.end())
        found->second = true;
}

DemuxerInput::~DemuxerInput() {
    {
        // The entry goes before the context is freed: afterwards another thread's open could get
        // the same address, and this erase would remove its entry.
        const std::lock_guard lock(openDemuxers().mutex);
        openDemuxers().loggedError.erase(format_);
    }
    ffmpeg().avformat_close_input(&format_);
    if (io_) {
        // Freed through io_->buffer because FFmpeg may have replaced the buffer open() allocated;
        // avio_context_free does not free it.
        ffmpeg().av_freep(&io_->buffer);
        ffmpeg().avio_context_free(&io_);
    }
}

int DemuxerInput::read(void* opaque, std::uint8_t* buffer, int size) {
    auto* input = static_cast<DemuxerInput*>(opaque);
    const std::int64_t read =
        input->source_->read(input->position_, {buffer, std::size_t(std::max(size, 0))});
    // A negative result is taken as a negated errno. End of data needs AVERROR_EOF, since FFmpeg
    // does not take 0 from a read callback as the end.
    if (read < 0)
        return AVERROR(int(-read));
    if (read == 0)
        return AVERROR_EOF;
    input->position_ += std::uint64_t(read);
    return int(read);
}

// AVSEEK_SIZE asks for the size and moves nothing. With 1000 bytes, SEEK_END and -100 give 900;
// SEEK_CUR and -1000 from there give -100, which is refused and leaves the position at 900.
std::int64_t DemuxerInput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<DemuxerInput*>(opaque);
    const auto size = std::int64_t(input->source_->size());
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = std::int64_t(input->position_) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    input->position_ = std::uint64_t(target);
    return target;
}

} // namespace framesmith::imaging
