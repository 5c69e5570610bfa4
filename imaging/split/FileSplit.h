#pragma once

#include "Canvas.h"
#include "DecodeLimits.h"
#include "FrameStream.h"
#include "FrameTiming.h"
#include "ImagingError.h"
#include "PngCompression.h"
#include "SourceFiles.h"
#include "SplitFailure.h"
#include "SplitSettings.h"
#include "SpriteSheetWriter.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace framesmith::imaging {

// One file's way through a split, whichever front runs it: opened, checked and planned (the frames chosen,
// what composing it takes of the memory budget, its sheet), then its frames composed in order, each one found
// to be written, a repeat --unique skips, put on the sheet or only passed on the way, and at the end the
// description written beside them. The split (BatchSplitter) runs one step of a file at a time and
// schedules many files, their encoding and the budget around them.
struct OpenedFileSplit;

class FileSplit {
  public:
    // What composing the next frame gave.
    struct Step {
        enum class Kind {
            Write,       // frame is to be encoded and written as name
            Repeat,      // the same as the frame written before it, which --unique skips
            OnSheet,     // put on the file's sheet
            Passed,      // composed only for the frames drawn over it
            End,         // no more frames: the stream ended or the last chosen one was composed before
            OutOfMemory, // the stream may be left halfway through a frame: the file ends here
        } kind = Kind::End;
        std::uint32_t index = 0;
        std::string name;
        // Write: the frame, in the spare canvas given; otherwise the spare given back.
        Canvas frame;
        // Write: the file's first frame to write, whose encoding by chooseCompression() chooses the
        // compression of the others.
        bool choosesCompression = false;
        // What went wrong with a sheet written at this step.
        std::optional<SplitFailure> problem;
    };

    // Opens source with limits and checks it can be split as settings say within budgetBytes, holding
    // fileBytes of its content; folder is where its frames go, made now when writes begin with the first
    // frame composed.
    static OpenedFileSplit open(const std::filesystem::path& source, const std::filesystem::path& folder,
                                const SplitSettings& settings, const DecodeLimits& limits,
                                std::uint64_t fileBytes, std::uint64_t budgetBytes,
                                const SourceFiles& sources);

    std::uint32_t framesToWrite() const { return std::uint32_t(chosen_.size()); }
    // Reserved in the budget for composing with one frame in flight, and for each frame in flight beyond.
    std::uint64_t neededBytes() const { return neededBytes_; }
    std::uint64_t frameBytes() const { return frameBytes_; }
    std::size_t mostFramesInFlight() const { return mostFramesInFlight_; }
    // What the file says that disagrees with what it holds, taken once.
    std::vector<std::string> takeWarnings() { return std::exchange(warnings_, {}); }
    // Encodes the frame of a Step that chooses the compression (see encodeFirstFrame), on any thread: its
    // PNG, and the compression for useCompression().
    ProbedPng chooseCompression(const Canvas& frame) const;
    // The compression of the file's frames from then on. The composing goes on meanwhile: the frames after
    // the first wait for it to be encoded, not to be composed (a 1080p GIF's first frame took 10 ms to be
    // encoded three ways, which hd1080.gif's split on 15 CPUs, 0.141 s, spent waiting; 0.134 s so).
    void useCompression(const PngCompression& compression) { compression_ = compression; }
    bool compressionChosen() const { return compression_.has_value(); }
    // Once chosen, the compression of the file's frames.
    const PngCompression& compression() const { return *compression_; }

    // Composes the next frame that matters into spare (a canvas an encoded frame left behind, so that fresh
    // frame-sized memory is not cleared and faulted in every time). Frames between the chosen ones are
    // composed where later frames are drawn over them, left out where frames are whole pictures.
    Step composeNext(Canvas spare);
    // Set when the frames asked for reach the place where the file broke off; known once composing ended.
    const std::optional<Damage>& damage() const { return damage_; }
    // Every frame that matters is composed (or the stream ended, or memory ran out): no step is left.
    bool composedAll() const { return !stream_; }
    // Written last, once every frame they name is there: frames.json (and frames.ffconcat) with --timing.
    std::optional<SplitFailure> writeDescription() const;
    // The file's frames are done with: its stream and canvases go.
    void close();

  private:
    FileSplit() = default;

    std::optional<SplitFailure> checkOpened(const FrameStream& stream, const std::optional<FileFacts>& facts,
                                            const std::optional<Result<SheetPlan>>& plan,
                                            const SplitSettings& settings, const DecodeLimits& limits,
                                            std::uint64_t fileBytes, std::uint64_t budgetBytes);
    Step composeNextFrame(Canvas& spare);
    std::optional<SplitFailure> addToSheet(std::uint32_t index, const Canvas* composed, bool wanted,
                                           bool repeat);
    void keepDamageFoundComposing();

    std::filesystem::path source_;
    std::filesystem::path folder_;
    const SplitSettings* settings_ = nullptr;
    WorkerPool* pool_ = nullptr; // the run's, for encoding the first frame's choices at once
    std::optional<FrameStream> stream_;
    std::vector<std::uint32_t> chosen_; // the frames selected, in order
    std::uint32_t framesComposed_ = 0;
    std::uint32_t framesNeeded_ = 0; // composing stops here, after the last selected frame
    std::optional<Damage> damage_;
    std::optional<Canvas> lastWritten_;         // with --unique
    std::optional<FileFacts> timing_;           // with --timing
    std::optional<PngCompression> compression_; // chosen by its first written frame
    bool compressionChoiceMade_ = false;        // the frame that chooses it is composed
    std::optional<SpriteSheetWriter>
        sheet_; // with --sheet, where its frames go instead of files of their own
    std::vector<std::string> warnings_;
    std::uint64_t neededBytes_ = 0;
    std::uint64_t frameBytes_ = 0;
    std::size_t mostFramesInFlight_ = SIZE_MAX;
};

// What opening a file found: the split ready to compose, or why the file cannot be split.
struct OpenedFileSplit {
    std::variant<FileSplit, SplitFailure> split;
    // Standard input's content is held like a file's, and only once read is its size known.
    std::uint64_t standardInputBytes = 0;
};

} // namespace framesmith::imaging
