#pragma once

#include "ImagingError.h"
#include "VideoSource.h"

#include <cstdarg>
#include <memory>

struct AVFormatContext;
struct AVIOContext;

namespace framesmith::imaging {

// An FFmpeg demuxer reading a video's source, through callbacks of ours, never by FFmpeg's own file or
// network protocols: the demuxer is named by the caller (FFmpeg's probing, which could pick any of its
// formats, is not asked), and references to other files are not followed.
class DemuxerInput {
  public:
    static Result<std::unique_ptr<DemuxerInput>> open(std::shared_ptr<const VideoSource> source,
                                                      const char* demuxerName);
    ~DemuxerInput();
    DemuxerInput(const DemuxerInput&) = delete;
    DemuxerInput& operator=(const DemuxerInput&) = delete;

    AVFormatContext* format() const { return format_; }
    // Whether the demuxer logged an error since it was opened. Some faults it tells only so: Matroska's
    // skips a block it cannot place, or takes an element of unknown size inside a sized one for the end, and
    // reads on or ends without an error of its own.
    bool loggedError() const;

  private:
    explicit DemuxerInput(std::shared_ptr<const VideoSource> source) : source_(std::move(source)) {}
    static int read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    static void noteLogLine(void* context, int level, const char* format, va_list arguments);

    std::shared_ptr<const VideoSource> source_;
    std::uint64_t position_ = 0;
    AVFormatContext* format_ = nullptr;
    // Ours to free: the demuxer leaves input it was given alone, also when it fails to open.
    AVIOContext* io_ = nullptr;
};

} // namespace framesmith::imaging
