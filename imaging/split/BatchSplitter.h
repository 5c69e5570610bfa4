#pragma once

#include "AtomicFile.h"
#include "Canvas.h"
#include "DecodeLimits.h"
#include "FileOutcome.h"
#include "FileSplit.h"
#include "ImagingError.h"
#include "MemoryBudget.h"
#include "SourceFiles.h"
#include "SpareCanvases.h"
#include "SplitFailure.h"
#include "SplitObserver.h"
#include "SplitProgress.h"
#include "SplitSettings.h"
#include "WorkerPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace framesmith::imaging {

// The one split every front runs: the command line, the window's split (last frame first), its saves and
// sheets (straight into a folder) and the Python package. Splits files into outputFolder/Split-NAME/K.png on
// a pool of a fixed number of worker threads, which the decoders share for their own work (a GIF's frames
// decoded ahead); each file's own steps are its FileSplit's. Each file is decoded in order by one
// worker at a time (composition is sequential), while the composed frames are encoded by any worker; a
// bounded queue between the two keeps memory to about two canvases a worker, and up to one file a worker is
// open at once, so small files overlap. A file is composed only up to its last selected frame. One byte
// budget covers every open file's canvases and every frame in flight: big canvases leave fewer files open,
// and a file that would not fit alone fails unread.
class BatchSplitter {
  public:
    using FailureSink = std::function<void(const SplitFailure& failure)>;
    using ProgressSink = std::function<void(const SplitProgress& progress)>;

    // Splits as settings say: the output folder, workers, frame selection, names, unique frames and timing.
    // observer, when given, hears of each file as it goes.
    BatchSplitter(const SplitSettings& settings, FailureSink reportFailure,
                  SplitObserver* observer = nullptr);

    // Splits every file, calling showProgress now and then from the calling thread. True when every file was
    // split completely; each failure has been reported by then. A damaged file (cut off, or bad data partway)
    // gets the frames that arrived and counts as a failure.
    bool run(const std::vector<std::filesystem::path>& files, const ProgressSink& showProgress);
    // Safe from any thread, an observer's call included: each worker ends after the step it is in, so every
    // file being written is either complete or removed, and run() returns false.
    void stop();
    // After run(): each file's outcome, in the order run() was given them.
    const std::vector<FileOutcome>& outcomes() const { return outcomes_; }

  private:
    // A file's place in the run: its split once opened, and what the run holds and counts for it.
    struct FileTask {
        std::filesystem::path source;
        std::filesystem::path folder;
        std::size_t order = 0;           // its place among the files run() was given
        std::optional<FileSplit> split;  // once opened and found splittable
        std::uint32_t framesWritten = 0; // PNG files of it written so far, or frames on its sheet
        std::uint32_t framesSettled = 0; // found repeats with --unique
        // Written last frame first: the frames encoded so far under hidden names, with their indices.
        std::vector<std::pair<std::uint32_t, StagedFile>> staged;
        std::size_t framesInFlight = 0;
        bool readAsDecoded = false;  // a video, read from its file as it is decoded rather than held whole
        std::uint64_t fileBytes = 0; // of its content held while it is split
        std::uint64_t heldBytes = 0; // reserved in the budget for this file
        bool admitted = false;
        bool ownFrameSlotBusy = false;
        bool opening = false;
        bool decoding = false;
        bool exhausted = false;
        bool failed = false;
        bool writesFailed = false; // some of its frames could not be written; the others still are
    };
    struct EncodeJob {
        FileTask* file = nullptr;
        std::uint32_t index = 0;
        std::string name;
        Canvas canvas;
        bool choosesCompression = false; // the file's first frame to write (FileSplit::Step)
        bool borrowed = false;           // its bytes were reserved in the budget, not in the file's own slot
    };

    void startSteps();
    void scheduleStepsLocked();
    void takeSteps();
    bool stepLocked(std::unique_lock<std::mutex>& lock);
    void encode(std::unique_lock<std::mutex>& lock, EncodeJob job);
    Result<std::vector<std::uint8_t>> encodeReleasingCanvas(std::unique_lock<std::mutex>& lock,
                                                            EncodeJob& job);
    void decode(std::unique_lock<std::mutex>& lock, FileTask& file, bool borrowed);
    void open(std::unique_lock<std::mutex>& lock, FileTask& file);
    void countRepeatLocked(FileTask& file);
    void nameStagedFramesLocked(FileTask& file);
    void countWrittenLocked(FileTask& file);
    void countStagedLocked(FileTask& file, std::uint32_t index, StagedFile staged);
    SplitProgress progress() const;
    std::optional<EncodeJob> takeEncodeJobLocked();
    Canvas takeSpareCanvasLocked();
    void keepSpareCanvasLocked(Canvas canvas);
    void dropSpareCanvasesLocked();
    void freeSparesOnceComposingIsOverLocked(std::unique_lock<std::mutex>& lock);
    FileTask* decodableFileLocked(bool& borrowed);
    bool admitLocked(FileTask& file);
    bool takeFrameSlotLocked(FileTask& file, bool& borrowed);
    void endFrameLocked(FileTask& file, bool borrowed);
    FileTask* unopenedFileLocked();
    void failLocked(FileTask& file, const SplitFailure& failure);
    void reportLocked(FileTask& file, const SplitFailure& failure);
    void failWriteLocked(FileTask& file, const SplitFailure& failure);
    void finishIfDoneLocked(FileTask& file);
    bool allDoneLocked() const;

    const SplitSettings& settings_;
    const std::size_t workerCount_;
    const std::size_t queueCapacity_;
    FailureSink reportFailure_;
    SplitObserver* observer_;

    std::mutex mutex_;
    // For the thread showing progress, told when the run is over, not woken by every frame.
    std::condition_variable finished_;
    // Made by run(): its threads are the run's workers, less those a video's decoder takes.
    std::optional<WorkerPool> pool_;
    TaskGroup steps_;
    std::size_t stepsQueued_ = 0; // tasks taking steps, queued or running: at most one a worker
    std::list<FileTask> waiting_; // in command-line order, not yet open
    std::list<FileTask> open_;    // open or being opened, in command-line order
    std::deque<EncodeJob> encodeQueue_;
    SpareCanvases spareCanvases_;
    std::atomic<bool> composingOver_{false}; // no file is left to compose: canvases are freed, not kept
    MemoryBudget budget_;
    DecodeLimits limits_; // from the budget: no file is opened to need more than it could hold
    SourceFiles sources_; // set before the workers start, only read by them
    bool anyFailed_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> filesDone_{0};
    std::atomic<std::size_t> framesDone_{0};
    std::atomic<std::size_t> framesCounted_{0};
    std::atomic<std::size_t> filesCounted_{0};
    std::size_t fileCount_ = 0;
    std::vector<FileOutcome> outcomes_;
};

} // namespace framesmith::imaging
