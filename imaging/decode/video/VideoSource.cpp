/*
 * Serves byte ranges of a video from an open descriptor or from a buffer in memory; a negative
 * descriptor_ selects the buffer. Both factories record the size once and read() clamps to it, so
 * bytes appended to a file after opening are not seen. head() is built on read() and so works for
 * either kind.
 */
#include "VideoSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framesmith::imaging {

Result<std::shared_ptr<const VideoSource>> VideoSource::openFile(const std::filesystem::path& path) {
    std::shared_ptr<VideoSource> source(new VideoSource);
    // Non-blocking, so that a pipe put in the file's place cannot hold the open up; reads of a regular file
    // never block for that.
    source->descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source->descriptor_ < 0)
        return readFailure(errno);
    struct stat status = {};
    // Asks about the open descriptor, not the path, so the checks hold for the very file that will
    // be read. The early returns leave closing to the destructor.
    if (::fstat(source->descriptor_, &status) != 0)
        return readFailure(errno);
    if (S_ISDIR(status.st_mode))
        return readFailure(EISDIR);
    if (!S_ISREG(status.st_mode))
        return Failure{ImagingError::ReadFailed, "not a regular file"};
    source->size_ = std::uint64_t(status.st_size);
    return std::shared_ptr<const VideoSource>(std::move(source));
}

std::shared_ptr<const VideoSource> VideoSource::holding(FileContent bytes) {
    std::shared_ptr<VideoSource> source(new VideoSource);
    // Taken before the move below, which may leave bytes empty.
    source->size_ = bytes.size();
    source->bytes_ = std::move(bytes);
    return source;
}

VideoSource::~VideoSource() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::int64_t VideoSource::read(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    if (offset >= size_)
        return 0;
    // The check above keeps this subtraction from wrapping: with size 100, offset 90 and a 64-byte
    // buffer, count is 10.
    const std::size_t count = std::size_t(std::min<std::uint64_t>(buffer.size(), size_ - offset));
    if (descriptor_ < 0) {
        std::memcpy(buffer.data(), bytes_.data() + offset, count);
        return std::int64_t(count);
    }
    for (;;) {
        const ssize_t read = ::pread(descriptor_, buffer.data(), count, off_t(offset));
        if (read >= 0)
            return read;
        if (errno != EINTR)
            return -errno;
    }
}

std::vector<std::uint8_t> VideoSource::head(std::size_t count) const {
    std::vector<std::uint8_t> bytes(std::size_t(std::min<std::uint64_t>(count, size_)));
    std::size_t filled = 0;
    // One read may return fewer bytes than asked, so it repeats until full, at an end or on an
    // error.
    while (filled < bytes.size()) {
        const std::int64_t read = this->read(filled, std::span(bytes).subspan(filled));
        if (read <= 0)
            break;
        filled += std::size_t(read);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace framesmith::imaging
