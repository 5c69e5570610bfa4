#pragma once

#include "Canvas.h"
#include "DecodeLimits.h"
#include "ImagingError.h"
#include "MappedFile.h"
#include "ScratchBytes.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

namespace framesmith::imaging {

// A whole file's content, read-only, as every decoder holds it: a large file mapped, a small one (and content
// made in memory, and a file the system would not map) in a buffer of its own. Moved, never copied: decoders
// that read it together share one.
class FileContent {
  public:
    // Read straight into storage that was never cleared, its pages faulted in at once like a canvas's.
    using Buffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t, CanvasAllocator>>;

    FileContent() = default;
    explicit FileContent(Buffer bytes) : buffer_(std::move(bytes)) {}
    explicit FileContent(MappedFile mapping) : mapping_(std::move(mapping)) {}
    static FileContent copyOf(std::span<const std::uint8_t> bytes) {
        return FileContent(Buffer(bytes.begin(), bytes.end()));
    }
    FileContent(FileContent&&) noexcept = default;
    FileContent& operator=(FileContent&&) noexcept = default;
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;

    const std::uint8_t* data() const { return mapped() ? mapping_.data() : buffer_.data(); }
    std::size_t size() const { return mapped() ? mapping_.size() : buffer_.size(); }
    bool empty() const { return size() == 0; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size(); }
    // Whether the bytes are the file's own pages, not a copy of them.
    bool mapped() const { return mapping_.data() != nullptr; }

  private:
    Buffer buffer_;
    MappedFile mapping_;
};

// Why a file could not be opened or read, from the system's errno: FileNotFound where the path leads nowhere,
// ReadFailed otherwise, the system's sentence as the detail.
Failure readFailure(int error);

// The whole content of a file, refused before reading when it is larger than limits allow.
Result<FileContent> readFileBytes(const std::filesystem::path& path, const DecodeLimits& limits);

} // namespace framesmith::imaging
