#include "FileBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace framesmith::imaging {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return readFailure(errno);
    // The size is taken from the open file, so a file swapped after the check cannot slip past the limit.
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return readFailure(errno);
    const long size = std::ftell(file.get());
    if (size < 0)
        return readFailure(errno);
    if (std::uint64_t(size) > limits.maxFileBytes)
        return Failure{ImagingError::TooLarge, {}};
    std::rewind(file.get());
    FileContent bytes(static_cast<std::size_t>(size));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return Failure{ImagingError::ReadFailed,
                       std::ferror(file.get()) ? std::strerror(errno) : "file changed while read"};
    return bytes;
}

} // namespace framesmith::imaging
