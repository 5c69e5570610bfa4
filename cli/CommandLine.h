#pragma once

#include "FrameNamePattern.h"
#include "FrameSelection.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace framesmith::cli {

// What a valid command line asks to split, or with info set, to describe.
struct SplitOptions {
    std::filesystem::path outputFolder = ".";
    int workerCount = 1;
    bool quiet = false;
    bool info = false;   // describe each file's frames and write nothing
    bool json = false;   // the description as one JSON document
    bool timing = false; // frames.json and frames.ffconcat beside each file's frames
    bool unique = false; // skip a frame that looks the same as the one written before it
    FrameSelection frames;
    FrameNamePattern names;
    std::optional<std::uint64_t> memoryBytes; // --memory; the default budget when absent
    std::vector<std::filesystem::path> files;
};

struct ShowHelp {};
struct ShowVersion {};
struct UsageError {
    std::string problem;
};

using CommandLine = std::variant<SplitOptions, ShowHelp, ShowVersion, UsageError>;

// Reads the arguments after the program name in the usual GNU manner: "-j 4", "-j4", "--jobs 4" and
// "--jobs=4" are the same, and "--" ends the options. defaultWorkers is used when -j is not given.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, int defaultWorkers);

extern const char usageText[];

} // namespace framesmith::cli
