#pragma once

#include "FrameInfo.h"
#include "FrameStream.h"
#include "ImagingError.h"
#include "TimeSelection.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace framesmith::imaging {

// One written file and the source frames it stands for: one, or with --unique also the identical frames
// after it, whose time it takes over.
struct WrittenFrame {
    std::string file;
    std::vector<std::uint32_t> sourceFrames;
};

// What the index of one file says of its frames and their timing; nothing decoded.
struct FileFacts {
    std::filesystem::path source;
    int width = 0;
    int height = 0;
    std::vector<FrameInfo> frames;
    LoopInfo loop;
    std::optional<Damage> damage;
    std::optional<StreamFacts> stream; // videos and AVIF only
    std::vector<WrittenFrame> written; // filled by a split with --timing
    // The frames --frames, --fps, --start and --end chose, for --info to tell; none when every frame is.
    std::optional<std::vector<std::uint32_t>> chosen;
    // What chose the written frames: with --fps, frames.ffconcat shows each for 1/RATE a time it was taken
    // at, so that the clip rebuilt runs at that rate and lasts as long as the times taken.
    TimeSelection chosenBy;

    static FileFacts of(const std::filesystem::path& source, const FrameStream& stream);
    // A video's frames last their stored delays; an animated image's, what browsers play.
    // The frames of it that indices (which must fit it) and times choose, in order.
    std::vector<std::uint32_t> choose(const FrameSelection& indices, const TimeSelection& times) const;
    // Why times chose none of its frames.
    std::string noFrameChosen() const;
};

// A file whose facts could not be read, the reason as the user reads it, and what the decoder found.
struct FileProblem {
    std::filesystem::path source;
    std::string problem;
    std::string finding; // empty where the reason says it all
};

using FileEntry = std::variant<FileFacts, FileProblem>;

// --info: one line per frame, then the file's summary, the file named as the messages name it.
std::string infoText(const FileFacts& facts);

// --json and frames.json: one document for all entries, keys as the README and the manual page list them,
// each object's in alphabetical order. Names and reasons are shown as the messages show them, control
// characters and bytes that are not UTF-8 escaped.
std::string timingJson(const std::vector<FileEntry>& entries);

// frames.ffconcat: an ffmpeg concat list of the written files, each shown for the time browsers play its
// source frames, so that "ffmpeg -f concat -safe 0 -i frames.ffconcat out.mp4" rebuilds the animation.
std::string ffconcatList(const FileFacts& facts);

} // namespace framesmith::imaging
