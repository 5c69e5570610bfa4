#pragma once

#include "FileBytes.h"
#include "ImagingError.h"

#include <memory>

struct AVFormatContext;
struct AVIOContext;

namespace framesmith::imaging {

// An FFmpeg demuxer reading a file's bytes held in memory, never the file system or the network: the demuxer
// is named by the caller (FFmpeg's probing, which could pick any of its formats, is not asked).
class MemoryInput {
  public:
    static Result<std::unique_ptr<MemoryInput>> open(const FileContent& bytes, const char* demuxerName);
    ~MemoryInput();
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;

    AVFormatContext* format() const { return format_; }

  private:
    explicit MemoryInput(const FileContent& bytes) : bytes_(bytes) {}
    static int read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    const FileContent& bytes_;
    std::size_t position_ = 0;
    AVFormatContext* format_ = nullptr;
    // Ours to free: the demuxer leaves input it was given alone, also when it fails to open.
    AVIOContext* io_ = nullptr;
};

} // namespace framesmith::imaging
