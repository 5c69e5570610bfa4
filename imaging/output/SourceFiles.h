#pragma once

#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace framesmith::imaging {

// "-" as a command line's file: the source read from standard input, named "stdin" wherever a source's name
// shows (Split-stdin, {name}, messages).
bool isStandardInput(const std::filesystem::path& source);
// What standard input gives until it ends, refused as too large once it passes maxBytes.
Result<std::vector<std::uint8_t>> readStandardInput(std::uint64_t maxBytes);

// The files a run reads, known by device and inode, so that no spelling of a path, link or folder layout lets
// the run write a frame over one of them.
class SourceFiles {
  public:
    SourceFiles() = default;
    // A path that names no file now is left out: nothing can be written over it.
    explicit SourceFiles(const std::vector<std::filesystem::path>& paths);
    void add(const std::filesystem::path& path);

    // A write failure when target is one of the sources, success otherwise (also when target does not exist).
    Status checkTarget(const std::filesystem::path& target) const;

  private:
    std::set<std::pair<dev_t, ino_t>> identities_;
};

} // namespace framesmith::imaging
