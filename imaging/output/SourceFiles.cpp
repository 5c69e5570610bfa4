/*
 * Recognises a write target that is one of the run's inputs by device and inode number rather than
 * by path text, so another spelling, a symbolic link or a hard link to a source is caught too.
 */
#include "SourceFiles.h"

#include <sys/stat.h>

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
    // A target that does not exist yet has no identity and passes.
    if (identify(target, identity) && identities_.contains(identity))
        return {ImagingError::WriteFailed, "it is a source file of this run"};
    return Status::success();
}

} // namespace framesmith::imaging
