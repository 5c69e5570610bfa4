#pragma once

#include "ImagingError.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace framesmith::imaging {

// The output layout of a batch split: outputFolder/Split-NAME/K.png, NAME the source's file name with its
// extension and K the 0-based frame index.

// The file-name part of a source path: what follows its last separator (or ':' on Windows); "stdin" for
// standard input.
std::string sourceFileName(const std::filesystem::path& source);
// A source as messages and documents name it: its path, or "stdin".
std::string shownSource(const std::filesystem::path& source);

// outputFolder/Split-NAME. A NAME that could lead elsewhere ("", ".", "..", one with a separator) is replaced
// by a fixed safe one, so the folder is always a direct child of outputFolder. A folder name past 255 bytes
// keeps its start and the extension with a short hash of the whole name between them
// ("Split-long...~1a2b3c4d.gif").
std::filesystem::path splitFolderFor(const std::filesystem::path& outputFolder,
                                     const std::filesystem::path& source);

// What a split of a damaged file tells after writing the frames that arrived: "data ends in frame 76; 76
// frames written".
std::string damagedSplitMessage(const Damage& damage, std::uint32_t framesWritten);

// Makes splitFolder unless a folder is there already. One level only: its parent is the output folder the
// user chose, and a vanished output folder should be reported, not quietly made again. A failure carries the
// operating system's reason (a file of that name, no write access); a symbolic link in the folder's place is
// refused, wherever it leads.
Status createSplitFolder(const std::filesystem::path& splitFolder);

// Makes outputFolder with any missing parents, as a command line's output folder is expected to be made.
Status createOutputFolder(const std::filesystem::path& outputFolder);

// The split folders of one run into one output folder: two different sources that share a file name get
// different folders ("Split-walk.gif", then "Split-walk.gif (2)") instead of writing over each other's
// frames, while the same source path again gets the folder it had.
class SplitRunFolders {
  public:
    explicit SplitRunFolders(std::filesystem::path outputFolder);

    std::filesystem::path folderFor(const std::filesystem::path& source);

  private:
    std::filesystem::path outputFolder_;
    std::map<std::filesystem::path, std::filesystem::path> folderBySource_;
    std::set<std::filesystem::path> foldersGiven_;
};

} // namespace framesmith::imaging
