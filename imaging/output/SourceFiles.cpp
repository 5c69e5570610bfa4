#include "SourceFiles.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace framesmith::imaging {

namespace {

bool identify(const std::filesystem::path& path, std::pair<dev_t, ino_t>& identity) {
    struct stat status {};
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
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const std::size_t filled = bytes.size();
        bytes.resize(filled + chunkBytes);
        const ssize_t got = ::read(STDIN_FILENO, bytes.data() + filled, chunkBytes);
        if (got < 0 && errno == EINTR) {
            bytes.resize(filled);
            continue;
        }
        if (got < 0)
            return Failure{ImagingError::ReadFailed, std::strerror(errno)};
        bytes.resize(filled + std::size_t(got));
        if (bytes.size() > maxBytes)
            return Failure{ImagingError::TooLarge, {}};
        if (got == 0)
            return bytes;
    }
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
