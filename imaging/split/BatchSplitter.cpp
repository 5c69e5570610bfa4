#include "BatchSplitter.h"

#include "AnimationDecoder.h"
#include "AtomicFile.h"
#include "OutOfMemory.h"
#include "PngWriter.h"
#include "SourceFiles.h"
#include "SourceStream.h"
#include "SplitLayout.h"

#include <algorithm>

namespace framesmith::imaging {

namespace {

constexpr auto progressInterval = std::chrono::milliseconds(200);

bool samePixels(const Canvas& a, const Canvas& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

// What holding a source takes before it is opened: standard input's size is known only once it is read, and
// a video is read from its file as it is decoded.
std::uint64_t fileSizeOf(const std::filesystem::path& source) {
    if (isStandardInput(source) || readsFileAsItGoes(source))
        return 0;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(source, error);
    return error ? 0 : std::uint64_t(size);
}

// A file other than a video is held whole while it is split, so one larger than the budget is refused before
// it is read (standard input before its end).
DecodeLimits limitsFor(std::uint64_t budgetBytes) {
    DecodeLimits limits = DecodeLimits::forBudget(budgetBytes);
    limits.maxFileBytes = std::min(limits.maxFileBytes, budgetBytes);
    return limits;
}

std::size_t videosAmong(const std::vector<std::filesystem::path>& files) {
    return std::size_t(std::count_if(files.begin(), files.end(), [](const std::filesystem::path& file) {
        return !isStandardInput(file) && readsFileAsItGoes(file);
    }));
}

// A video's decoder threads where the run has fewer files than workers, taken from the workers left over:
// composing a file is sequential, so its decoding is what the encoders wait for. Half the workers left over
// go to the decoders, the rest to the encoding of the frames they give. The composing worker waits while
// its decoder's threads work, so it counts as one of them. Past four a 10 s 1080p H.264 clip split no
// faster on 15 CPUs (0.55 s with 4, 6 and 8), while each thread holds a picture more.
// Each frame thread also keeps tables of its own sized by the picture, which the decoder makes before it asks
// for the picture's memory: a stream that grows to 12000 x 12000 partway took 268 MiB under --memory 128M on
// four threads, against 99 MiB on one. So a run whose decoders may hold less than a gibibyte decodes videos
// on one thread.
unsigned decoderThreadsFor(const std::vector<std::filesystem::path>& files, std::size_t videos,
                           std::size_t workerCount, std::uint64_t decoderBytes) {
    constexpr std::size_t mostDecoderThreads = 4;
    constexpr std::uint64_t leastBytesForThreads = std::uint64_t(1) << 30;
    if (videos == 0 || files.size() >= workerCount || decoderBytes < leastBytesForThreads)
        return 1;
    const std::size_t spare = (workerCount - files.size()) / 2;
    return unsigned(std::min(1 + spare / videos, mostDecoderThreads));
}

// A file of giant canvases has one frame in flight at a time: with the canvas composed on and the one
// dispose-previous restores (or the last frame --unique compares with), three canvases beside the encoder's
// working copy, so that 8000 x 8000 frames split within 1 GiB at any number of workers; two frames in flight
// and two encoders' working copies took more. Smaller canvases are bounded by the queue and the budget alone,
// so that every worker can encode frames of one file.
std::size_t mostFramesInFlight(const FrameStream& stream) {
    constexpr std::uint64_t giantCanvasBytes = std::uint64_t(64) << 20;
    const std::uint64_t canvasBytes = std::uint64_t(stream.width()) * std::uint64_t(stream.height()) * 4;
    return canvasBytes >= giantCanvasBytes ? 1 : SIZE_MAX;
}

std::optional<Result<SheetPlan>> sheetPlanFor(const SplitSettings& settings, const FrameStream& stream,
                                              std::size_t frameCount) {
    if (!settings.sheet)
        return std::nullopt;
    return planSheet(stream.width(), stream.height(), std::uint32_t(frameCount), *settings.sheet);
}

bool isChosen(const std::vector<std::uint32_t>& chosen, std::uint32_t index) {
    return std::binary_search(chosen.begin(), chosen.end(), index);
}

// The next frame to compose from index on: where frames are whole pictures, the next one chosen.
std::uint32_t nextToCompose(FrameStream& stream, const std::vector<std::uint32_t>& chosen,
                            std::uint32_t index) {
    const auto next = std::lower_bound(chosen.begin(), chosen.end(), index);
    if (next == chosen.end() || *next == index || !stream.skipTo(*next))
        return index;
    return *next;
}

} // namespace

BatchSplitter::BatchSplitter(const SplitSettings& settings, FailureSink reportFailure,
                             SplitObserver* observer)
    : settings_(settings), workerCount_(std::size_t(std::max(settings.workerCount, 1))),
      queueCapacity_(2 * workerCount_), reportFailure_(std::move(reportFailure)), observer_(observer),
      spareCanvases_(queueCapacity_ + workerCount_),
      budget_(settings.memoryBytes.value_or(defaultMemoryBudget())), limits_(limitsFor(budget_.total())) {}

bool BatchSplitter::run(const std::vector<std::filesystem::path>& files, const ProgressSink& showProgress) {
    outcomes_.assign(files.size(), {});
    if (const Status made = createOutputFolder(settings_.outputFolder); !made) {
        const WriteFailed failure{settings_.outputFolder, made};
        reportFailure_(failure);
        for (std::size_t order = 0; order < files.size(); ++order) {
            outcomes_[order] = FileOutcome{files[order], {}, 0, {failure}, false};
            if (observer_)
                observer_->fileEnded(order, outcomes_[order]);
        }
        return false;
    }
    fileCount_ = files.size();
    sources_ = SourceFiles(files);
    // Folders are named before any work starts, so which source gets "(2)" follows the command line, not
    // timing.
    SplitRunFolders folders(settings_.outputFolder);
    for (std::size_t order = 0; order < files.size(); ++order) {
        FileTask& task = waiting_.emplace_back();
        task.source = files[order];
        task.folder = settings_.layout == FolderLayout::FolderPerFile ? folders.folderFor(files[order])
                                                                      : settings_.outputFolder;
        task.order = order;
        outcomes_[order].source = task.source;
        outcomes_[order].folder = task.folder;
    }
    startSteps(files);
    {
        std::unique_lock lock(mutex_);
        while (!finished_.wait_for(lock, progressInterval, [this] { return allDoneLocked() || stopping_; })) {
            lock.unlock();
            showProgress(progress());
            lock.lock();
        }
    }
    pool_->wait(steps_);
    // What a stop left unnamed goes before run() returns, not when the splitter does.
    for (FileTask& file : open_)
        file.staged.clear();
    showProgress(progress());
    return !anyFailed_ && !stopping_;
}

// Without the lock, so that an observer's call may stop the run: the thread showing progress looks again at
// its interval, and each worker tells it as it ends.
void BatchSplitter::stop() {
    stopping_ = true;
    finished_.notify_all();
}

SplitProgress BatchSplitter::progress() const {
    return SplitProgress{filesDone_, fileCount_, framesDone_, framesCounted_, filesCounted_};
}

// The threads a video's decoder starts are counted among the workers: the pool has that many fewer.
void BatchSplitter::startSteps(const std::vector<std::filesystem::path>& files) {
    const std::size_t videos = videosAmong(files);
    limits_.decoderThreads = decoderThreadsFor(files, videos, workerCount_, limits_.maxDecoderBytes);
    const std::size_t decoderWorkers = videos * (limits_.decoderThreads - 1);
    pool_.emplace(unsigned(workerCount_ - decoderWorkers));
    limits_.pool = &*pool_;
    const std::lock_guard lock(mutex_);
    scheduleStepsLocked();
}

// A task is handed to the pool for each worker not on one already. It takes steps for as long as there are
// any, as a thread of its own would, so that the file it composes stays on its core; it ends when it finds
// none, and every step done hands out the tasks it may have made work for.
void BatchSplitter::scheduleStepsLocked() {
    for (; stepsQueued_ < pool_->threadCount() && !stopping_; ++stepsQueued_)
        pool_->submit(steps_, [this] { takeSteps(); });
}

void BatchSplitter::takeSteps() {
    std::unique_lock lock(mutex_);
    while (stepLocked(lock))
        scheduleStepsLocked();
    --stepsQueued_;
    if (allDoneLocked() || stopping_)
        finished_.notify_all();
}

// One unit of work, chosen so that encoders are never starved while the queue stays bounded: encode when the
// queue is well stocked, else compose the next frame, else encode what there is, else open the next file.
// False when there was none to do.
bool BatchSplitter::stepLocked(std::unique_lock<std::mutex>& lock) {
    if (stopping_)
        return false;
    if (encodeQueue_.size() >= pool_->threadCount()) {
        if (auto job = takeEncodeJobLocked()) {
            encode(lock, std::move(*job));
            return true;
        }
    }
    bool borrowed = false;
    if (FileTask* file = decodableFileLocked(borrowed)) {
        decode(lock, *file, borrowed);
        return true;
    }
    if (auto job = takeEncodeJobLocked()) {
        encode(lock, std::move(*job));
        return true;
    }
    if (FileTask* file = unopenedFileLocked()) {
        open(lock, *file);
        return true;
    }
    return false;
}

void BatchSplitter::encode(std::unique_lock<std::mutex>& lock, EncodeJob job) {
    const std::filesystem::path target = job.file->folder / job.name;
    const bool lastFrameFirst = settings_.order == WriteOrder::LastFrameFirst;
    lock.unlock();
    Status status = sources_.checkTarget(target);
    Result<std::vector<std::uint8_t>> png = std::move(job.png);
    if (status && png->empty())
        png = encodePng(job.canvas, *job.file->compression);
    std::optional<Result<StagedFile>> staged;
    if (status && !png)
        status = png.failure();
    else if (status && lastFrameFirst)
        staged = StagedFile::write(target, settings_.outputFolder, png.value());
    else if (status)
        status = writeFileAtomically(target, png.value());
    if (staged && !*staged)
        status = staged->failure();
    lock.lock();
    keepSpareCanvasLocked(std::move(job.canvas));
    if (status && staged)
        countStagedLocked(*job.file, job.index, std::move(staged->value()));
    else if (status)
        countWrittenLocked(*job.file);
    else
        failWriteLocked(*job.file, WriteFailed{target, status});
    endFrameLocked(*job.file, job.borrowed);
    finishIfDoneLocked(*job.file);
}

// Frames between the selected ones are composed where later frames are drawn over them, but not copied or
// encoded; a video's or an AVIF's are left out. With --unique, a frame the same as the last one written is
// not copied either.
void BatchSplitter::decode(std::unique_lock<std::mutex>& lock, FileTask& file, bool borrowed) {
    file.decoding = true;
    ++file.framesInFlight;
    std::uint32_t index = file.framesDecoded;
    Canvas frame = takeSpareCanvasLocked();
    lock.unlock();
    // The stream reuses its canvas for the next frame, so the frame is copied, into storage an encoded frame
    // left behind: fresh frame-sized memory would be cleared and faulted in by the kernel every time.
    const Canvas* composed = nullptr;
    std::vector<std::uint8_t> png;
    bool wanted = false;
    bool repeat = false;
    bool outOfMemory = false;
    std::optional<SheetWriteProblem> sheetProblem;
    try {
        index = nextToCompose(*file.stream, file.chosen, index);
        composed = file.stream->next();
        wanted = composed && isChosen(file.chosen, index);
        repeat = wanted && file.lastWritten && samePixels(*file.lastWritten, *composed);
        if (wanted && !repeat && !file.compression && !file.sheet) {
            ProbedPng probed = encodeFirstFrame(*composed, std::uint32_t(file.chosen.size()));
            file.compression = probed.compression;
            png = std::move(probed.png);
        }
        if (wanted && !repeat && !file.sheet)
            frame = *composed;
        if (wanted && !repeat && settings_.unique)
            file.lastWritten = *composed;
        if (file.sheet)
            sheetProblem = addToSheet(file, index, composed, wanted, repeat);
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        outOfMemory = true;
    }
    lock.lock();
    file.decoding = false;
    if (sheetProblem)
        failLocked(file, WriteFailed{sheetProblem->target, sheetProblem->status});
    if (outOfMemory) {
        // The stream may be left halfway through a frame: the file ends here, the batch goes on.
        file.exhausted = true;
        file.stream.reset();
        file.lastWritten.reset();
        failLocked(file, SourceFailed{file.source, {ImagingError::OutOfMemory, {}}});
        endFrameLocked(file, borrowed);
    } else if (!composed) {
        keepSpareCanvasLocked(std::move(frame));
        file.exhausted = true;
        keepDamageFoundComposingLocked(file);
        file.stream.reset();
        if (index == 0)
            failLocked(file, SourceFailed{file.source,
                                          {ImagingError::NotDecodable, {}, "frame 1 composes to nothing"}});
        endFrameLocked(file, borrowed);
    } else {
        file.framesDecoded = index + 1;
        if (wanted && !repeat && !file.failed && !file.sheet) {
            queueFrameLocked(file, index, std::move(frame), std::move(png), borrowed);
        } else {
            keepSpareCanvasLocked(std::move(frame));
            endFrameLocked(file, borrowed);
        }
        if (wanted && !repeat && !file.failed && file.sheet)
            countSheetFrameLocked(file, index);
        if (repeat && !file.failed)
            countRepeatLocked(file, index);
        if (file.framesDecoded >= file.framesNeeded) {
            file.exhausted = true;
            keepDamageFoundComposingLocked(file);
            file.stream.reset();
        }
    }
    finishIfDoneLocked(file);
}

// A video can find damage only as it decodes (a picture past the budget partway): the frames it reached
// from there on are transparent, so the file was not split whole.
void BatchSplitter::keepDamageFoundComposingLocked(FileTask& file) {
    if (file.damage)
        return;
    if (const std::optional<Damage> damage = file.stream->damage();
        damage && damage->frameNumber <= file.framesDecoded)
        file.damage = damage;
}

// The frame keeps the slot in the budget its decoding took until it is written.
void BatchSplitter::queueFrameLocked(FileTask& file, std::uint32_t index, Canvas frame,
                                     std::vector<std::uint8_t> png, bool borrowed) {
    std::string name = settings_.names.nameFor(index, file.source);
    if (file.timing)
        file.timing->written.push_back(WrittenFrame{name, {index}});
    encodeQueue_.push_back(
        EncodeJob{&file, index, std::move(name), std::move(frame), std::move(png), borrowed});
}

// Packs a wanted frame (or lengthens the one before for a repeat), and writes the sheet out after the last
// frame needed, or when the stream ends early. Outside the lock: the decoding worker alone holds the sheet.
std::optional<SheetWriteProblem> BatchSplitter::addToSheet(FileTask& file, std::uint32_t index,
                                                           const Canvas* composed, bool wanted, bool repeat) {
    if (composed && wanted) {
        const double played = file.stream->frameInfo(index).playedDelaySeconds();
        if (repeat)
            file.sheet->lengthenLast(played);
        else if (auto problem =
                     file.sheet->add(*composed, settings_.names.nameFor(index, file.source), played))
            return problem;
    }
    if (!composed || index + 1 >= file.framesNeeded)
        return file.sheet->finish();
    return std::nullopt;
}

// A frame on the sheet is done; with --timing, frames.json names it by its sheet entry.
void BatchSplitter::countSheetFrameLocked(FileTask& file, std::uint32_t index) {
    countWrittenLocked(file);
    if (file.timing)
        file.timing->written.push_back(WrittenFrame{settings_.names.nameFor(index, file.source), {index}});
}

// A frame --unique skips is done, and the frame written before it is shown for its time too.
void BatchSplitter::countRepeatLocked(FileTask& file, std::uint32_t index) {
    ++framesDone_;
    ++file.framesSettled;
    if (file.timing)
        file.timing->written.back().sourceFrames.push_back(index);
    if (observer_ && settings_.order == WriteOrder::LastFrameFirst)
        observer_->framesEncoded(file.order, std::uint32_t(file.staged.size()) + file.framesSettled,
                                 std::uint32_t(file.chosen.size()));
    else if (observer_)
        observer_->framesWritten(file.order, file.framesWritten + file.framesSettled,
                                 std::uint32_t(file.chosen.size()));
}

void BatchSplitter::countWrittenLocked(FileTask& file) {
    ++framesDone_;
    ++file.framesWritten;
    if (observer_)
        observer_->framesWritten(file.order, file.framesWritten + file.framesSettled,
                                 std::uint32_t(file.chosen.size()));
}

// Counted as done only once named: until then a stop removes it.
void BatchSplitter::countStagedLocked(FileTask& file, std::uint32_t index, StagedFile staged) {
    file.staged.emplace_back(index, std::move(staged));
    if (observer_)
        observer_->framesEncoded(file.order, std::uint32_t(file.staged.size()) + file.framesSettled,
                                 std::uint32_t(file.chosen.size()));
}

// Names the frames written last frame first, from the highest index down. One that fails is reported and
// the others are named all the same: they are whole.
void BatchSplitter::nameStagedFramesLocked(FileTask& file) {
    if (file.staged.empty())
        return;
    if (settings_.layout == FolderLayout::FolderPerFile)
        if (const Status made = createSplitFolder(file.folder); !made) {
            failLocked(file, WriteFailed{file.folder, made});
            return;
        }
    std::sort(file.staged.begin(), file.staged.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [index, staged] : file.staged) {
        if (const Status named = staged.commit(); named)
            countWrittenLocked(file);
        else
            failLocked(file, WriteFailed{file.folder / settings_.names.nameFor(index, file.source), named});
    }
    file.staged.clear();
}

void BatchSplitter::open(std::unique_lock<std::mutex>& lock, FileTask& file) {
    outcomes_[file.order].reached = true;
    lock.unlock();
    SourceStream opened = openSource(file.source, limits_);
    Result<FrameStream>& stream = opened.stream;
    // Standard input's content is held like a file's, and only now is its size known.
    file.fileBytes += opened.standardInputBytes;
    std::optional<FileFacts> facts;
    const bool selectable =
        stream && stream->frameCount() > 0 && !settings_.frames.mismatch(stream->frameCount());
    if (selectable) {
        facts = FileFacts::of(file.source, *stream);
        file.chosen = facts->choose(settings_.frames, settings_.times);
    }
    const std::optional<Result<SheetPlan>> sheetPlan =
        selectable && !file.chosen.empty() ? sheetPlanFor(settings_, *stream, file.chosen.size())
                                           : std::nullopt;
    std::optional<SplitFailure> problem = checkOpened(file, stream, facts, sheetPlan);
    // Made only for a file that will be split; written last frame first, only once its frames are named.
    if (!problem && makesFolderOnOpen())
        if (const Status made = createSplitFolder(file.folder); !made)
            problem = WriteFailed{file.folder, made};
    lock.lock();
    file.opening = false;
    ++filesCounted_;
    if (problem) {
        failLocked(file, *problem);
    } else {
        file.framesNeeded = file.chosen.back() + 1;
        // A file breaks off in its last frame: frames asked for that end before it are whole.
        if (file.framesNeeded == stream->frameCount())
            file.damage = stream->damage();
        for (std::string& warning : stream->warnings())
            reportLocked(file, SourceWarning{file.source, std::move(warning)});
        framesCounted_ += file.chosen.size();
        if (observer_)
            observer_->fileStarted(file.order, std::uint32_t(file.chosen.size()));
        if (settings_.timing) {
            file.timing = std::move(facts);
            file.timing->chosenBy = settings_.times;
        }
        if (sheetPlan)
            file.sheet.emplace(file.folder, *settings_.sheet, sheetPlan->value(), sources_);
        file.stream = std::move(stream.value());
        admitLocked(file);
    }
    finishIfDoneLocked(file);
}

// Why an opened file cannot be split, with what it needs of the budget set on it: none when it can.
std::optional<SplitFailure> BatchSplitter::checkOpened(FileTask& file, const Result<FrameStream>& stream,
                                                       const std::optional<FileFacts>& facts,
                                                       const std::optional<Result<SheetPlan>>& sheetPlan) {
    if (!stream)
        return SourceFailed{file.source, stream.failure()};
    const FrameStream& opened = stream.value();
    if (opened.frameCount() == 0)
        return SourceFailed{file.source, {ImagingError::NotDecodable, {}, "no frames"}};
    if (const std::optional<std::string> mismatch = settings_.frames.mismatch(opened.frameCount()))
        return SelectionMismatch{file.source, *mismatch};
    if (file.chosen.empty())
        return SelectionMismatch{file.source, facts->noFrameChosen()};
    if (sheetPlan && !*sheetPlan)
        return SelectionMismatch{file.source, sheetPlan->failure().finding};
    const std::uint64_t canvasBytes = std::uint64_t(opened.width()) * std::uint64_t(opened.height()) * 4;
    file.frameBytes = frameInFlightBytes(opened.width(), opened.height());
    file.mostFramesInFlight = mostFramesInFlight(opened);
    file.neededBytes = composingBytes(opened.width(), opened.height(), file.fileBytes) + file.frameBytes +
                       (settings_.unique ? canvasBytes : 0) + opened.decoderBytes(limits_) +
                       (sheetPlan ? sheetPlan->value().workingBytes() : 0);
    if (file.neededBytes > budget_.total()) // even alone it would not fit, so it is not begun
        return OverBudget{file.source, file.neededBytes, budget_.total()};
    return std::nullopt;
}

// A file is admitted once its composing and one frame in flight are reserved, so an admitted file can always
// move on; further frames in flight are reserved one by one. Spare canvases give way to either.
bool BatchSplitter::admitLocked(FileTask& file) {
    if (file.admitted)
        return true;
    const std::uint64_t more = file.neededBytes - std::min(file.heldBytes, file.neededBytes);
    if (!budget_.tryReserve(more)) {
        dropSpareCanvasesLocked();
        if (!budget_.tryReserve(more))
            return false;
    }
    file.heldBytes = std::max(file.heldBytes, file.neededBytes);
    file.admitted = true;
    return true;
}

// Takes a frame slot for file: its own if free, else one borrowed from the budget. False when neither is.
bool BatchSplitter::takeFrameSlotLocked(FileTask& file, bool& borrowed) {
    if (file.framesInFlight >= file.mostFramesInFlight)
        return false;
    borrowed = file.ownFrameSlotBusy;
    if (!borrowed) {
        file.ownFrameSlotBusy = true;
        return true;
    }
    if (budget_.tryReserve(file.frameBytes))
        return true;
    dropSpareCanvasesLocked();
    return budget_.tryReserve(file.frameBytes);
}

void BatchSplitter::endFrameLocked(FileTask& file, bool borrowed) {
    --file.framesInFlight;
    if (borrowed)
        budget_.release(file.frameBytes);
    else
        file.ownFrameSlotBusy = false;
}

std::optional<BatchSplitter::EncodeJob> BatchSplitter::takeEncodeJobLocked() {
    while (!encodeQueue_.empty()) {
        EncodeJob job = std::move(encodeQueue_.front());
        encodeQueue_.pop_front();
        if (!job.file->failed)
            return job;
        // Once one frame of a file could not be written, the rest of it is dropped unwritten.
        endFrameLocked(*job.file, job.borrowed);
        finishIfDoneLocked(*job.file);
    }
    return std::nullopt;
}

// A spare's bytes are reserved in the budget while it waits; taken, it is covered by the frame slot it fills.
Canvas BatchSplitter::takeSpareCanvasLocked() {
    const std::size_t before = spareCanvases_.bytes();
    Canvas spare = spareCanvases_.take();
    budget_.release(before - spareCanvases_.bytes());
    return spare;
}

// As many as could be in use at once are worth keeping, while the budget has room for them.
void BatchSplitter::keepSpareCanvasLocked(Canvas canvas) {
    if (!spareCanvases_.full() && budget_.tryReserve(canvas.rgba.capacity()))
        spareCanvases_.keep(std::move(canvas));
}

void BatchSplitter::dropSpareCanvasesLocked() {
    budget_.release(spareCanvases_.bytes());
    spareCanvases_.clear();
}

BatchSplitter::FileTask* BatchSplitter::decodableFileLocked(bool& borrowed) {
    if (encodeQueue_.size() >= queueCapacity_)
        return nullptr;
    for (FileTask& task : open_) {
        const bool ready = task.stream && !task.decoding && !task.exhausted && !task.failed;
        if (ready && admitLocked(task) && takeFrameSlotLocked(task, borrowed))
            return &task;
    }
    return nullptr;
}

// Opens no further file while an open one is not admitted yet, so big canvases mean fewer files at once, down
// to one, and two files never wait for each other's room.
BatchSplitter::FileTask* BatchSplitter::unopenedFileLocked() {
    const std::size_t mostOpen = settings_.filesAtOnce ? settings_.filesAtOnce : workerCount_;
    if (waiting_.empty() || open_.size() >= mostOpen)
        return nullptr;
    if (std::any_of(open_.begin(), open_.end(), [](const FileTask& task) { return !task.admitted; }))
        return nullptr;
    const std::uint64_t fileBytes = fileSizeOf(waiting_.front().source);
    const bool reserved = budget_.tryReserve(fileBytes);
    if (!reserved && !open_.empty())
        return nullptr;
    open_.splice(open_.end(), waiting_, waiting_.begin());
    FileTask& file = open_.back();
    file.opening = true;
    file.fileBytes = fileBytes;
    file.heldBytes = reserved ? fileBytes : 0;
    return &file;
}

void BatchSplitter::failLocked(FileTask& file, const SplitFailure& failure) {
    if (file.failed)
        return;
    file.failed = true;
    anyFailed_ = true;
    reportLocked(file, failure);
}

// A frame that could not be written is reported, and the file's other frames are written all the same: they
// are whole, and the user learns of each that is missing.
void BatchSplitter::failWriteLocked(FileTask& file, const SplitFailure& failure) {
    file.writesFailed = true;
    anyFailed_ = true;
    reportLocked(file, failure);
}

void BatchSplitter::reportLocked(FileTask& file, const SplitFailure& failure) {
    outcomes_[file.order].failures.push_back(failure);
    reportFailure_(failure);
}

// Removes file once nothing refers to it any more.
void BatchSplitter::finishIfDoneLocked(FileTask& file) {
    const bool busy = file.opening || file.decoding || file.framesInFlight > 0;
    if (busy || !(file.exhausted || file.failed))
        return;
    if (!file.failed && !stopping_)
        nameStagedFramesLocked(file);
    // A stop leaves frames written last frame first unnamed, and so nothing for frames.json to list.
    const bool allNamed = file.staged.empty();
    file.staged.clear();
    if (file.timing && !file.failed && !file.writesFailed && allNamed)
        writeTimingLocked(file);
    // Said once every frame that arrived is written, so that the count is what the folder holds.
    if (file.damage)
        failLocked(file, SplitDamaged{file.source, *file.damage, file.framesWritten});
    ++filesDone_;
    outcomes_[file.order].framesWritten = file.framesWritten;
    if (observer_)
        observer_->fileEnded(file.order, outcomes_[file.order]);
    budget_.release(file.heldBytes);
    open_.remove_if([&file](const FileTask& task) { return &task == &file; });
}

// Written last, once every frame they name is there; small enough to write without letting go of the lock.
void BatchSplitter::writeTimingLocked(FileTask& file) {
    const std::string json = timingJson({*file.timing});
    const std::string ffconcat = ffconcatList(*file.timing);
    // A sheet's frames have no files of their own for an ffmpeg list to name.
    std::vector<std::pair<const char*, const std::string*>> files{{"frames.json", &json}};
    if (!file.sheet)
        files.emplace_back("frames.ffconcat", &ffconcat);
    for (const auto& [name, text] : files) {
        const std::filesystem::path target = file.folder / name;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
        if (const Status written = writeFileAtomically(target, {bytes, text->size()}); !written) {
            failLocked(file, WriteFailed{target, written});
            return;
        }
    }
}

bool BatchSplitter::makesFolderOnOpen() const {
    return settings_.layout == FolderLayout::FolderPerFile && settings_.order == WriteOrder::FirstFrameFirst;
}

bool BatchSplitter::allDoneLocked() const {
    return waiting_.empty() && open_.empty() && encodeQueue_.empty();
}

} // namespace framesmith::imaging
