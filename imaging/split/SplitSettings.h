#pragma once

#include "FrameNamePattern.h"
#include "FrameSelection.h"
#include "ImageEncoders.h"
#include "SheetSettings.h"
#include "TimeSelection.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace framesmith::imaging {

// What a split writes and how hard it works: the same for every file of a run.
struct SplitSettings {
    std::filesystem::path outputFolder = ".";
    int workerCount = 1;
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
