#pragma once

#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace framesmith::imaging {

// Puts bytes at path, replacing what is there. They go to a temporary file in the same folder first (one
// without a name where the file system allows, else a hidden one), given the name path once complete, so
// that no reader ever sees a partial file under path. On failure the temporary file is removed and the Status
// carries the operating system's reason.
Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// What an encoder gave, put at path as writeFileAtomically() puts bytes; the encoder's failure, writing
// nothing, when it gave none.
Status writeEncodedFile(const std::filesystem::path& path, const Result<std::vector<std::uint8_t>>& encoded);

// Bytes written whole under a hidden temporary name in stagingFolder (on path's file system), given the name
// path by commit(): a writer that must make files appear in an order of its own (the last frame first)
// writes them as they come and names them later, when path's folder may only then be made. One never
// committed is removed with it, and removeTemporaryFilesForGood() removes it too.
class StagedFile {
  public:
    static Result<StagedFile> write(const std::filesystem::path& path,
                                    const std::filesystem::path& stagingFolder,
                                    std::span<const std::uint8_t> bytes);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    ~StagedFile();

    // Puts the file at path, replacing what is there; afterwards nothing is left to remove.
    Status commit();

  private:
    StagedFile(std::filesystem::path path, std::filesystem::path temporary);
    void discard();

    std::filesystem::path path_;
    std::filesystem::path temporary_; // empty once committed or discarded
};

// For a process about to end without waiting for its writers: removes the temporary files being written now,
// and makes every later writeFileAtomically() fail without creating one. Safe from any thread.
void removeTemporaryFilesForGood();

} // namespace framesmith::imaging
