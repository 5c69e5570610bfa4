#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace framesmith::imaging {
namespace {

Status writeFailure(int errorNumber) {
    return {ImagingError::WriteFailed, std::generic_category().message(errorNumber)};
}

// Unique across the threads and processes that may save into one folder at the same time.
std::filesystem::path temporaryNameFor(const std::filesystem::path& path) {
    static std::atomic<unsigned long> counter{0};
    std::string name(1, '.');
    name += path.filename().string();
    name += ".tmp-" + std::to_string(::getpid()) + '-' + std::to_string(counter.fetch_add(1));
    return std::filesystem::path(path).replace_filename(name);
}

int writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        bytes = bytes.subspan(std::size_t(written));
    }
    return 0;
}

int writeAndClose(int descriptor, std::span<const std::uint8_t> bytes) {
    const int writeError = writeAll(descriptor, bytes);
    const int closeError = ::close(descriptor) == 0 ? 0 : errno;
    return writeError != 0 ? writeError : closeError;
}

} // namespace

Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path temporary = temporaryNameFor(path);
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return writeFailure(errno);
    int error = writeAndClose(descriptor, bytes);
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error == 0)
        return Status::success();
    ::unlink(temporary.c_str());
    return writeFailure(error);
}

} // namespace framesmith::imaging
