#include "FileBytes.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framesmith::imaging {

namespace {

// Smaller files are read. Their buffer comes from the heap (the C library maps anything larger afresh), most
// often memory the program has touched already: 64 KiB read there in 4 us, mapped in 11 us. Fresh pages are
// what makes reading dear: 128 KiB read into them took 50 us, 1 MiB 320 us, against 15 and 55 us mapped.
constexpr std::size_t smallestMapped = 128 * 1024;

class OpenFile {
  public:
    explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
    ~OpenFile() {
        if (descriptor_ >= 0)
            close(descriptor_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int descriptor() const { return descriptor_; }

  private:
    int descriptor_;
};

Result<FileContent> readWhole(int descriptor, std::size_t size) {
    FileContent::Buffer bytes(size);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t read = ::read(descriptor, bytes.data() + filled, size - filled);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return Failure{ImagingError::ReadFailed, std::strerror(errno)};
        if (read == 0)
            return Failure{ImagingError::ReadFailed, "file changed while read"};
        filled += std::size_t(read);
    }
    return FileContent(std::move(bytes));
}

} // namespace

Failure readFailure(int error) {
    const ImagingError kind =
        error == ENOENT || error == ENOTDIR ? ImagingError::FileNotFound : ImagingError::ReadFailed;
    return Failure{kind, std::strerror(error)};
}

Result<FileContent> readFileBytes(const std::filesystem::path& path, const DecodeLimits& limits) {
    std::error_code statusError;
    const auto status = std::filesystem::status(path, statusError);
    if (statusError)
        return readFailure(statusError.value());
    if (std::filesystem::is_directory(status))
        return readFailure(EISDIR);
    // A pipe or a device could block the caller for good or never end.
    if (!std::filesystem::is_regular_file(status))
        return Failure{ImagingError::ReadFailed, "not a regular file"};
    const OpenFile file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.descriptor() < 0)
        return readFailure(errno);
    // The size is taken from the open file, so a file swapped after the check cannot slip past the limit.
    struct stat facts;
    if (fstat(file.descriptor(), &facts) != 0)
        return readFailure(errno);
    if (std::uint64_t(facts.st_size) > limits.maxFileBytes)
        return Failure{ImagingError::TooLarge, {}};
    const auto size = std::size_t(facts.st_size);
    if (size >= smallestMapped) {
        if (std::optional<MappedFile> mapping = MappedFile::map(file.descriptor(), size))
            return FileContent(std::move(*mapping));
    }
    return readWhole(file.descriptor(), size);
}

} // namespace framesmith::imaging
