/*
 * Feeds a file held in memory to a named FFmpeg demuxer through I/O callbacks. open() builds a
 * format context and an I/O context whose opaque pointer is the MemoryInput itself; FFmpeg then
 * calls read() and seek(), which share position_ as their cursor. FFmpeg's functions must be
 * loaded before open(), and the bytes must outlive the object, which keeps only a reference to
 * them.
 */
#include "MemoryInput.h"

#include "FfmpegLibraries.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace framesmith::imaging {

namespace {

constexpr int bufferBytes = 64 * 1024;

std::string ffmpegText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(error, text, sizeof text);
    return text;
}

} // namespace

Result<std::unique_ptr<MemoryInput>> MemoryInput::open(const FileContent& bytes, const char* demuxerName) {
    // FFmpeg's own lines would reach the terminal without the file's name, on whichever thread decodes, and
    // say again what the index reports as the file's damage ("File ended prematurely").
    static std::once_flag quieted;
    std::call_once(quieted, [] { ffmpeg().av_log_set_level(AV_LOG_QUIET); });
    std::unique_ptr<MemoryInput> input(new MemoryInput(bytes));
    const AVInputFormat* demuxer = ffmpeg().av_find_input_format(demuxerName);
    if (!demuxer)
        return Failure{
            ImagingError::NotDecodable, {}, std::string("FFmpeg has no ") + demuxerName + " demuxer"};
    input->format_ = ffmpeg().avformat_alloc_context();
    auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(bufferBytes));
    if (!input->format_ || !buffer) {
        // No I/O context holds the buffer yet, so the destructor could not free it. av_free
        // accepts null, for when the buffer is what failed.
        ffmpeg().av_free(buffer);
        return Failure{ImagingError::OutOfMemory, {}};
    }
    input->io_ = ffmpeg().avio_alloc_context(buffer, bufferBytes, 0, input.get(), &MemoryInput::read, nullptr,
                                             &MemoryInput::seek);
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
    return input;
}

MemoryInput::~MemoryInput() {
    ffmpeg().avformat_close_input(&format_);
    if (io_) {
        // Taken from io_, since FFmpeg may have replaced the buffer open() allocated;
        // avio_context_free does not free it.
        ffmpeg().av_freep(&io_->buffer);
        ffmpeg().avio_context_free(&io_);
    }
}

int MemoryInput::read(void* opaque, std::uint8_t* buffer, int size) {
    auto* input = static_cast<MemoryInput*>(opaque);
    // The clamp keeps left at 0 when seek() went past the end, where the subtraction would wrap.
    // With 100 bytes and position_ at 90, a request for 64 gets 10, and the next gets end of file.
    const std::size_t left = input->bytes_.size() - std::min(input->position_, input->bytes_.size());
    const std::size_t count = std::min(left, std::size_t(std::max(size, 0)));
    if (count == 0)
        return AVERROR_EOF;
    std::memcpy(buffer, input->bytes_.data() + input->position_, count);
    input->position_ += count;
    return int(count);
}

std::int64_t MemoryInput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const auto size = std::int64_t(input->bytes_.size());
    std::int64_t target = 0;
    // AVSEEK_FORCE is a flag that may be added to whence, so it is masked off first. AVSEEK_SIZE
    // only asks for the size and leaves position_ alone.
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
    input->position_ = std::size_t(target);
    return target;
}

} // namespace framesmith::imaging
