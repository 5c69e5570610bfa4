#pragma once

#include "SplitSettings.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace framesmith::cli {

// What a valid command line asks to split, or with info set, to describe: the engine's split settings
// (--output, -j, --timing, --unique, --frames, --name, --memory) and what only the terminal needs.
struct SplitOptions : imaging::SplitSettings {
    bool quiet = false;
    bool info = false; // describe each file's frames and write nothing
    bool json = false; // the description as one JSON document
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
