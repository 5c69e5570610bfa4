#include "BatchSplitter.h"

#include "AnimationDecoder.h"
#include "AtomicFile.h"
#include "PngWriter.h"
#include "SourceFiles.h"
#include "SourceStream.h"
#include "SplitLayout.h"

#include <algorithm>

namespace framesmith::imaging {

namespace {

constexpr auto progressInterval = std::chrono::milliseconds(200);

// What holding a source takes before it is opened: standard input's size is known only once it is read, and
// a video is read from its file as it is decoded.
std::uint64_t heldBytesOf(const std::filesystem::path& source, bool readAsDecoded) {
    if (isStandardInput(source) || readAsDecoded)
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

// A video's decoder threads where the run has fewer files than workers, taken from the workers left over:
// composing a file is sequential, so its decoding is what the encoders wait for. Half the workers left over
// go to the decoders, the rest to the encoding of the frames they give. The composing worker waits while
// its decoder's threads work, so it counts as one of them. Once frames went to the encoders without a copy,
// a 10 s 1080p H.264 clip split on 15 CPUs in 0.48 s with eight against 0.54 s with four (a 5 s 4K one
// 1.01 s against 1.10 s), each thread holding a picture more.
// Each frame thread also keeps tables of its own sized by the picture, which the decoder makes before it asks
// for the picture's memory: a stream that grows to 12000 x 12000 partway took 268 MiB under --memory 128M on
// four threads, against 99 MiB on one. So a run whose decoders may hold less than a gibibyte decodes videos
// on one thread.
unsigned decoderThreadsFor(std::size_t files, std::size_t videos, std::size_t workerCount,
                           std::uint64_t decoderBytes) {
    constexpr std::size_t mostDecoderThreads = 8;
    constexpr std::uint64_t leastBytesForThreads = std::uint64_t(1) << 30;
    if (videos == 0 || files >= workerCount || decoderBytes < leastBytesForThreads)
        return 1;
    const std::size_t spare = (workerCount - files) / 2;
    return unsigned(std::min(1 + spare / videos, mostDecoderThreads));
}

} // namespace

// While one worker composes, the others encode: a frame queued a worker fewer keeps them all fed. Twice the
// workers held a canvas more for nothing, the 4K clip's peak on 2 CPUs 331 MB against 298 MB now, as fast.
BatchSplitter::BatchSplitter(const SplitSettings& settings, FailureSink reportFailure,
                             SplitObserver* observer)
    : settings_(settings), workerCount_(std::size_t(std::max(settings.workerCount, 1))),
      queueCapacity_(std::max<std::size_t>(workerCount_ - 1, 1)), reportFailure_(std::move(reportFailure)),
      observer_(observer), spareCanvases_(queueCapacity_ + workerCount_),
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
    composingOver_ = files.empty();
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
        // Told from the file's first bytes once, before any worker holds the lock.
        task.readAsDecoded = !isStandardInput(task.source) && readsFileAsItGoes(task.source);
        task.fileBytes = heldBytesOf(task.source, task.readAsDecoded);
        outcomes_[order].source = task.source;
        outcomes_[order].folder = task.folder;
    }
    startSteps();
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
void BatchSplitter::startSteps() {
    const std::size_t videos = std::size_t(std::count_if(
        waiting_.begin(), waiting_.end(), [](const FileTask& task) { return task.readAsDecoded; }));
    limits_.decoderThreads =
        decoderThreadsFor(waiting_.size(), videos, workerCount_, limits_.maxDecoderBytes);
    const std::size_t decoderWorkers = videos * (limits_.decoderThreads - 1);
    pool_.emplace(unsigned(workerCount_ - decoderWorkers));
    limits_.pool = &*pool_;
    const std::lock_guard lock(mutex_);
    scheduleStepsLocked();
}

// A task is handed to the pool for each piece of work at hand, up to one a worker. It takes steps for as long
// as there are any, as a thread of its own would, so that the file it composes stays on its core; it ends
// when it finds none, and every step done hands out the tasks it may have made work for. More tasks than
// work only woke idle workers to contend for the lock: testsrc.gif split in 0.065 s on 15 CPUs, 0.050 s so.
void BatchSplitter::scheduleStepsLocked() {
    const std::size_t workAtHand = encodeQueue_.size() + waiting_.size() + open_.size();
    const std::size_t wanted = std::min<std::size_t>(pool_->threadCount(), workAtHand);
    for (; stepsQueued_ < wanted && !stopping_; ++stepsQueued_)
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

namespace {

// The PNG of a file's first frame to write, which chooses the compression of the others. Where memory runs
// out, the frame fails and the others get the default compression.
Result<std::vector<std::uint8_t>> encodeChoosingCompression(const FileSplit& split, const Canvas& frame,
                                                            std::optional<PngCompression>& chosen) {
    try {
        ProbedPng probed = split.chooseCompression(frame);
        chosen = probed.compression;
        if (probed.png.empty())
            return Failure{ImagingError::NoImage, {}};
        return std::move(probed.png);
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        chosen = PngCompression{};
        return Failure{ImagingError::OutOfMemory, {}};
    }
}

} // namespace

// A big canvas is kept as a spare once its pixels are taken, before they are compressed: the thread that
// composes then finds one instead of faulting in a fresh one (a megabyte costs it about 0.3 ms), and fewer
// frames are held at once. Small ones wait for the end of the encoding, where the lock is taken anyway.
Result<std::vector<std::uint8_t>> BatchSplitter::encodeReleasingCanvas(std::unique_lock<std::mutex>& lock,
                                                                       EncodeJob& job) {
    constexpr std::size_t leastReleasedBytes = std::size_t(1) << 20;
    const PngCompression& compression = job.file->split->compression();
    if (job.canvas.byteCount() < leastReleasedBytes)
        return encodePng(job.canvas, compression);
    Result<TakenPixels> taken = takePixels(job.canvas, compression);
    if (composingOver_) {
        job.canvas = Canvas{};
    } else {
        lock.lock();
        keepSpareCanvasLocked(std::exchange(job.canvas, Canvas{}));
        lock.unlock();
    }
    return taken ? encodeTaken(taken.value()) : taken.failure();
}

void BatchSplitter::encode(std::unique_lock<std::mutex>& lock, EncodeJob job) {
    const std::filesystem::path target = job.file->folder / job.name;
    const bool lastFrameFirst = settings_.order == WriteOrder::LastFrameFirst;
    lock.unlock();
    Status status = sources_.checkTarget(target);
    // The frame that chooses the compression is encoded whatever happens to it: the others wait for the
    // choice.
    std::optional<PngCompression> chosen;
    Result<std::vector<std::uint8_t>> png = std::vector<std::uint8_t>{};
    if (job.choosesCompression)
        png = encodeChoosingCompression(*job.file->split, job.canvas, chosen);
    else if (status)
        png = encodeReleasingCanvas(lock, job);
    std::optional<Result<StagedFile>> staged;
    if (status && !png)
        status = png.failure();
    else if (status && lastFrameFirst)
        staged = StagedFile::write(target, settings_.outputFolder, png.value());
    else if (status)
        status = writeFileAtomically(target, png.value());
    if (staged && !*staged)
        status = staged->failure();
    if (composingOver_)
        job.canvas = Canvas{};
    lock.lock();
    if (chosen)
        job.file->split->useCompression(*chosen);
    if (job.canvas.byteCount() > 0)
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

void BatchSplitter::decode(std::unique_lock<std::mutex>& lock, FileTask& file, bool borrowed) {
    file.decoding = true;
    ++file.framesInFlight;
    Canvas spare = takeSpareCanvasLocked();
    lock.unlock();
    FileSplit::Step step = file.split->composeNext(std::move(spare));
    lock.lock();
    file.decoding = false;
    if (step.problem)
        failLocked(file, *step.problem);
    using Kind = FileSplit::Step::Kind;
    if (step.kind == Kind::OutOfMemory)
        failLocked(file, SourceFailed{file.source, {ImagingError::OutOfMemory, {}}});
    if (step.kind == Kind::Write && !file.failed) {
        encodeQueue_.push_back(EncodeJob{&file, step.index, std::move(step.name), std::move(step.frame),
                                         step.choosesCompression, borrowed});
    } else {
        keepSpareCanvasLocked(std::move(step.frame));
        endFrameLocked(file, borrowed);
    }
    if (step.kind == Kind::OnSheet && !file.failed)
        countWrittenLocked(file);
    if (step.kind == Kind::Repeat && !file.failed)
        countRepeatLocked(file);
    file.exhausted = file.split->composedAll();
    const bool exhausted = file.exhausted;
    finishIfDoneLocked(file);
    // After file is done with: while the lock is let go there, another worker may finish the file.
    if (exhausted)
        freeSparesOnceComposingIsOverLocked(lock);
}

// Once no frame is left to compose, spare canvases are of no more use: they are freed here, and the encoders
// free their frames' canvases as they finish, on their own threads. Left to the end of the run, the thread
// that ran it freed them one after the other (nine 8 MB canvases of a 1080p GIF took 9 ms).
void BatchSplitter::freeSparesOnceComposingIsOverLocked(std::unique_lock<std::mutex>& lock) {
    const auto composing = [](const FileTask& file) {
        return file.opening || file.decoding || !(file.exhausted || file.failed);
    };
    if (!waiting_.empty() || std::any_of(open_.begin(), open_.end(), composing))
        return;
    composingOver_ = true;
    std::vector<Canvas> spares;
    while (!spareCanvases_.empty())
        spares.push_back(takeSpareCanvasLocked());
    lock.unlock();
    spares.clear();
    lock.lock();
}

// A frame --unique skips is done.
void BatchSplitter::countRepeatLocked(FileTask& file) {
    ++framesDone_;
    ++file.framesSettled;
    if (observer_ && settings_.order == WriteOrder::LastFrameFirst)
        observer_->framesEncoded(file.order, std::uint32_t(file.staged.size()) + file.framesSettled,
                                 file.split->framesToWrite());
    else if (observer_)
        observer_->framesWritten(file.order, file.framesWritten + file.framesSettled,
                                 file.split->framesToWrite());
}

void BatchSplitter::countWrittenLocked(FileTask& file) {
    ++framesDone_;
    ++file.framesWritten;
    if (observer_)
        observer_->framesWritten(file.order, file.framesWritten + file.framesSettled,
                                 file.split->framesToWrite());
}

// Counted as done only once named: until then a stop removes it.
void BatchSplitter::countStagedLocked(FileTask& file, std::uint32_t index, StagedFile staged) {
    file.staged.emplace_back(index, std::move(staged));
    if (observer_)
        observer_->framesEncoded(file.order, std::uint32_t(file.staged.size()) + file.framesSettled,
                                 file.split->framesToWrite());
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
    OpenedFileSplit opened = FileSplit::open(file.source, file.folder, settings_, limits_, file.fileBytes,
                                             budget_.total(), sources_);
    lock.lock();
    file.opening = false;
    file.fileBytes += opened.standardInputBytes;
    ++filesCounted_;
    if (SplitFailure* problem = std::get_if<SplitFailure>(&opened.split)) {
        failLocked(file, *problem);
    } else {
        file.split.emplace(std::move(std::get<FileSplit>(opened.split)));
        for (std::string& warning : file.split->takeWarnings())
            reportLocked(file, SourceWarning{file.source, std::move(warning)});
        framesCounted_ += file.split->framesToWrite();
        if (observer_)
            observer_->fileStarted(file.order, file.split->framesToWrite());
        admitLocked(file);
    }
    finishIfDoneLocked(file);
}

// A file is admitted once its composing and one frame in flight are reserved, so an admitted file can always
// move on; further frames in flight are reserved one by one. Spare canvases give way to either.
bool BatchSplitter::admitLocked(FileTask& file) {
    if (file.admitted)
        return true;
    const std::uint64_t needed = file.split->neededBytes();
    const std::uint64_t more = needed - std::min(file.heldBytes, needed);
    if (!budget_.tryReserve(more)) {
        dropSpareCanvasesLocked();
        if (!budget_.tryReserve(more))
            return false;
    }
    file.heldBytes = std::max(file.heldBytes, needed);
    file.admitted = true;
    return true;
}

// Takes a frame slot for file: its own if free, else one borrowed from the budget. False when neither is.
bool BatchSplitter::takeFrameSlotLocked(FileTask& file, bool& borrowed) {
    if (file.framesInFlight >= file.split->mostFramesInFlight())
        return false;
    borrowed = file.ownFrameSlotBusy;
    if (!borrowed) {
        file.ownFrameSlotBusy = true;
        return true;
    }
    if (budget_.tryReserve(file.split->frameBytes()))
        return true;
    dropSpareCanvasesLocked();
    return budget_.tryReserve(file.split->frameBytes());
}

void BatchSplitter::endFrameLocked(FileTask& file, bool borrowed) {
    --file.framesInFlight;
    if (borrowed)
        budget_.release(file.split->frameBytes());
    else
        file.ownFrameSlotBusy = false;
}

// The first job that can be encoded now, in the order queued: a file's frames wait for its first to choose
// their compression.
std::optional<BatchSplitter::EncodeJob> BatchSplitter::takeEncodeJobLocked() {
    for (auto job = encodeQueue_.begin(); job != encodeQueue_.end();) {
        FileTask& file = *job->file;
        if (!file.failed && !job->choosesCompression && !file.split->compressionChosen()) {
            ++job;
            continue;
        }
        EncodeJob taken = std::move(*job);
        job = encodeQueue_.erase(job);
        if (!file.failed)
            return taken;
        // Once one frame of a file could not be written, the rest of it is dropped unwritten.
        endFrameLocked(file, taken.borrowed);
        finishIfDoneLocked(file);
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
        const bool ready = task.split && !task.decoding && !task.exhausted && !task.failed;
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
    const std::uint64_t fileBytes = waiting_.front().fileBytes;
    const bool reserved = budget_.tryReserve(fileBytes);
    if (!reserved && !open_.empty())
        return nullptr;
    open_.splice(open_.end(), waiting_, waiting_.begin());
    FileTask& file = open_.back();
    file.opening = true;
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
    if (file.split && !file.failed && !file.writesFailed && allNamed)
        if (std::optional<SplitFailure> unwritten = file.split->writeDescription())
            failLocked(file, *unwritten);
    // Said once every frame that arrived is written, so that the count is what the folder holds.
    if (file.split && file.split->damage())
        failLocked(file, SplitDamaged{file.source, *file.split->damage(), file.framesWritten});
    ++filesDone_;
    outcomes_[file.order].framesWritten = file.framesWritten;
    if (observer_)
        observer_->fileEnded(file.order, outcomes_[file.order]);
    budget_.release(file.heldBytes);
    open_.remove_if([&file](const FileTask& task) { return &task == &file; });
}

bool BatchSplitter::allDoneLocked() const {
    return waiting_.empty() && open_.empty() && encodeQueue_.empty();
}

} // namespace framesmith::imaging
