#pragma once

#include "FrameNamePattern.h"
#include "FrameSelection.h"
#include "ImageEncoders.h"
#include "SheetSettings.h"
#include "TimeSelection.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace framesmith::imaging {

// The order a file's frames appear in on disk. Last frame first, each frame is written as it is encoded under
// a hidden name and the names are given from the last frame down once every frame is there, as a window's
// split shows them; a stop before then leaves none of that file's frames.
enum class WriteOrder { FirstFrameFirst, LastFrameFirst };

// Where a file's frames go: a folder of their own (outputFolder/Split-NAME), or straight into outputFolder,
// as a window saves the frames of the one file it shows.
enum class FolderLayout { FolderPerFile, IntoOutputFolder };

// What a split writes and how hard it works: the same for every file of a run.
struct SplitSettings {
    std::filesystem::path outputFolder = ".";
    FolderLayout layout = FolderLayout::FolderPerFile;
    WriteOrder order = WriteOrder::FirstFrameFirst;
    int workerCount = 1;
    // The most files open at once; 0: one a worker. One keeps a window's account of the run file by file,
    // each file's frames still shared among every worker.
    std::size_t filesAtOnce = 0;
    bool timing = false; // frames.json and frames.ffconcat beside each file's frames
    bool unique = false; // skip a frame that looks the same as the one written before it
    FrameSelection frames;
    TimeSelection times; // --fps, --start and --end, which choose among the frames --frames keeps
    FrameNamePattern names{pngEncoder().extension};
    std::optional<std::uint64_t> memoryBytes; // the default budget when absent
    // Set: each file's frames go on a sprite sheet (sheet.png and sheet.json) instead of into files of their
    // own.
    std::optional<SheetSettings> sheet;
};

} // namespace framesmith::imaging
