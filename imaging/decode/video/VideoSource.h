#pragma once

#include "FileBytes.h"
#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace framesmith::imaging {

// Where a video's bytes come from: the file itself, read where the demuxer asks, so that a 2 GB camera file
// costs its index and the packets at hand; or a copy of its content in memory (tests, fuzzing). Reads
// carry their own offset, so demuxers over one source never disturb each other.
class VideoSource {
  public:
    static Result<std::shared_ptr<const VideoSource>> openFile(const std::filesystem::path& path);
    static std::shared_ptr<const VideoSource> holding(FileContent bytes);
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    std::uint64_t size() const { return size_; }
    // Up to buffer.size() bytes from offset: how many were read, 0 past the end, or a negative errno.
    std::int64_t read(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
    // The first bytes, up to count of them (fewer where the file is shorter or a read fails).
    std::vector<std::uint8_t> head(std::size_t count) const;

  private:
    VideoSource() = default;

    int descriptor_ = -1; // the file, when it is read from disk
    FileContent bytes_;   // otherwise, its content
    std::uint64_t size_ = 0;
};

} // namespace framesmith::imaging
