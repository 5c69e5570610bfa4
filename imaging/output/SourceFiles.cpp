/*
 * Reads a source from standard input under a size limit, and keeps a run from overwriting its own
 * sources. The two parts share no state. SourceFiles gathers a device and inode pair for each
 * source through add(), and checkTarget() looks a target up by the same pair, so a source counts
 * only once it has been added.
 */
#include "SourceFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace framesmith::imaging {

namespace {

bool identify(const std::filesystem::path& path, std::pair<dev_t, ino_t>& identity) {
    struct stat status {};
    // stat() follows symbolic links, so a link and the file it leads to give the same pair.
    if (::stat(path.c_str(), &status) != 0)
        return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

} // namespace

bool isStandardInput(const std::filesystem::path& source) {
    return source == "-";
}

Result<std::vector<std::uint8_t>> readStandardInput(std::uint64_t maxBytes) {
    constexpr std::size_t chunkBytes = std::size_t(1) << 20;
    // One byte past the limit tells that the input goes on past it.
    const std::size_t most = std::size_t(std::min<std::uint64_t>(maxBytes, SIZE_MAX - 1)) + 1;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < most) {
        const std::size_t filled = bytes.size();
        const std::size_t wanted = std::min(chunkBytes, most - filled);
        // Grown by doubling, as a vector grows, but never past what the input may take.
        if (bytes.capacity() < filled + wanted)
            bytes.reserve(std::min(std::max(2 * bytes.capacity(), filled + wanted), most));
        bytes.resize(filled + wanted);
        const ssize_t got = ::read(STDIN_FILENO, bytes.data() + filled, wanted);
        // Saved at once, since the resize() below may change errno.
        const int readError = errno;
        // Drops the part read() did not fill; after an error that is all of it, so EINTR simply
        // leads to another try.
        bytes.resize(filled + std::size_t(std::max<ssize_t>(got, 0)));
        if (got < 0 && readError != EINTR)
            return Failure{ImagingError::ReadFailed, std::strerror(readError)};
        if (got == 0)
            return bytes;
    }
    // With a limit of 10, an eleventh byte leads here, while exactly ten return at the zero read
    // above.
    return Failure{ImagingError::TooLarge, {}};
}

SourceFiles::SourceFiles(const std::vector<std::filesystem::path>& paths) {
    for (const std::filesystem::path& path : paths)
        add(path);
}

void SourceFiles::add(const std::filesystem::path& path) {
    std::pair<dev_t, ino_t> identity;
    if (identify(path, identity))
        identities_.insert(identity);
}

Status SourceFiles::checkTarget(const std::filesystem::path& target) const {
    std::pair<dev_t, ino_t> identity;
    if (identify(target, identity) && identities_.contains(identity))
        return {ImagingError::WriteFailed, "it is a source file of this run"};
    return Status::success();
}

} // namespace framesmith::imaging
