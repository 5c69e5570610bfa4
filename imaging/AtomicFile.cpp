#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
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

// The temporary files being written now, so that a run told to end at once can take them away first.
struct TemporaryFiles {
    std::mutex mutex;
    std::set<std::filesystem::path> paths;
    bool closed = false; // once removed, no new one is made
};

TemporaryFiles& temporaryFiles() {
    static TemporaryFiles files;
    return files;
}

// Creates the temporary file and lists it; -1 with errno set when it cannot be made.
int createListed(const std::filesystem::path& temporary) {
    TemporaryFiles& files = temporaryFiles();
    const std::lock_guard lock(files.mutex);
    if (files.closed) {
        errno = ECANCELED;
        return -1;
    }
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0)
        files.paths.insert(temporary);
    return descriptor;
}

void unlist(const std::filesystem::path& temporary) {
    TemporaryFiles& files = temporaryFiles();
    const std::lock_guard lock(files.mutex);
    files.paths.erase(temporary);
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
    const int descriptor = createListed(temporary);
    if (descriptor < 0)
        return writeFailure(errno);
    int error = writeAndClose(descriptor, bytes);
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    unlist(temporary);
    return error == 0 ? Status::success() : writeFailure(error);
}

void removeTemporaryFilesForGood() {
    TemporaryFiles& files = temporaryFiles();
    const std::lock_guard lock(files.mutex);
    for (const std::filesystem::path& temporary : files.paths)
        ::unlink(temporary.c_str());
    files.paths.clear();
    files.closed = true;
}

} // namespace framesmith::imaging
