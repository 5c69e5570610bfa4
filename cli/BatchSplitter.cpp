#include "BatchSplitter.h"

#include "AtomicFile.h"
#include "Messages.h"
#include "PngWriter.h"
#include "SplitLayout.h"

#include <algorithm>
#include <thread>

namespace framesmith::cli {

using imaging::Canvas;
using imaging::FrameStream;

namespace {

constexpr auto progressInterval = std::chrono::milliseconds(200);
// Composed frames waiting for an encoder; the count bound alone would let huge canvases take gigabytes.
constexpr std::size_t maxQueuedBytes = std::size_t(256) << 20;

bool samePixels(const Canvas& a, const Canvas& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

} // namespace

BatchSplitter::BatchSplitter(const SplitOptions& options, FailureSink reportFailure)
    : options_(options), workerCount_(std::size_t(std::max(options.workerCount, 1))),
      queueCapacity_(2 * workerCount_), reportFailure_(std::move(reportFailure)) {}

bool BatchSplitter::run(const std::vector<std::filesystem::path>& files, const ProgressSink& showProgress) {
    if (const imaging::Status made = imaging::createOutputFolder(options_.outputFolder); !made) {
        reportFailure_(cannotWrite(options_.outputFolder, made));
        return false;
    }
    fileCount_ = files.size();
    // Folders are named before any work starts, so which source gets "(2)" follows the command line, not
    // timing.
    imaging::SplitRunFolders folders(options_.outputFolder);
    for (const std::filesystem::path& file : files) {
        FileTask& task = waiting_.emplace_back();
        task.source = file;
        task.folder = folders.folderFor(file);
    }
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < workerCount_; ++i)
            workers.emplace_back([this] { work(); });
        std::unique_lock lock(mutex_);
        while (!changed_.wait_for(lock, progressInterval, [this] { return allDoneLocked(); })) {
            lock.unlock();
            showProgress(progress());
            lock.lock();
        }
    }
    showProgress(progress());
    return !anyFailed_;
}

SplitProgress BatchSplitter::progress() const {
    return SplitProgress{filesDone_, fileCount_, framesDone_, framesCounted_, filesCounted_};
}

void BatchSplitter::work() {
    std::unique_lock lock(mutex_);
    while (stepLocked(lock)) {
    }
}

// One unit of work, chosen so that encoders are never starved while the queue stays bounded: encode when the
// queue is well stocked, else compose the next frame, else encode what there is, else open the next file.
bool BatchSplitter::stepLocked(std::unique_lock<std::mutex>& lock) {
    if (encodeQueue_.size() >= workerCount_) {
        if (auto job = takeEncodeJobLocked()) {
            encode(lock, std::move(*job));
            return true;
        }
    }
    if (FileTask* file = decodableFileLocked()) {
        decode(lock, *file);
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
    if (allDoneLocked()) {
        changed_.notify_all();
        return false;
    }
    changed_.wait(lock);
    return true;
}

void BatchSplitter::encode(std::unique_lock<std::mutex>& lock, EncodeJob job) {
    const std::filesystem::path target = job.file->folder / job.name;
    lock.unlock();
    const imaging::Status status = imaging::writePng(job.canvas, target);
    lock.lock();
    keepSpareCanvasLocked(std::move(job.canvas));
    if (status) {
        ++framesDone_;
        ++job.file->framesWritten;
    } else {
        failLocked(*job.file, cannotWrite(target, status));
    }
    --job.file->framesInFlight;
    finishIfDoneLocked(*job.file);
}

// Frames before the first selected one are composed, since later frames are drawn over them, but not
// copied or encoded; with --unique, a frame the same as the last one written is not copied either.
void BatchSplitter::decode(std::unique_lock<std::mutex>& lock, FileTask& file) {
    file.decoding = true;
    const std::uint32_t index = file.framesDecoded;
    Canvas frame = takeSpareCanvasLocked();
    lock.unlock();
    // The stream reuses its canvas for the next frame, so the frame is copied, into storage an encoded frame
    // left behind: fresh frame-sized memory would be cleared and faulted in by the kernel every time.
    const Canvas* composed = file.stream->next();
    const bool wanted = composed && options_.frames.contains(index);
    const bool repeat = wanted && file.lastWritten && samePixels(*file.lastWritten, *composed);
    if (wanted && !repeat) {
        frame = *composed;
        if (options_.unique)
            file.lastWritten = *composed;
    }
    lock.lock();
    file.decoding = false;
    if (!composed) {
        keepSpareCanvasLocked(std::move(frame));
        file.exhausted = true;
        file.stream.reset();
        if (index == 0)
            failLocked(file, notDecodable(file.source));
    } else {
        ++file.framesDecoded;
        if (wanted && !repeat && !file.failed)
            queueFrameLocked(file, index, std::move(frame));
        else
            keepSpareCanvasLocked(std::move(frame));
        if (repeat && !file.failed)
            countRepeatLocked(file, index);
        if (file.framesDecoded >= file.framesNeeded) {
            file.exhausted = true;
            file.stream.reset();
        }
    }
    finishIfDoneLocked(file);
}

void BatchSplitter::queueFrameLocked(FileTask& file, std::uint32_t index, Canvas frame) {
    std::string name = options_.names.nameFor(index, file.source);
    if (file.timing)
        file.timing->written.push_back(WrittenFrame{name, {index}});
    queuedBytes_ += frame.byteCount();
    encodeQueue_.push_back(EncodeJob{&file, std::move(name), std::move(frame)});
    ++file.framesInFlight;
}

// A frame --unique skips is done, and the frame written before it is shown for its time too.
void BatchSplitter::countRepeatLocked(FileTask& file, std::uint32_t index) {
    ++framesDone_;
    if (file.timing)
        file.timing->written.back().sourceFrames.push_back(index);
}

void BatchSplitter::open(std::unique_lock<std::mutex>& lock, FileTask& file) {
    lock.unlock();
    imaging::Result<FrameStream> stream = FrameStream::open(file.source);
    std::optional<std::string> problem;
    if (!stream)
        problem = sourceProblem(file.source, stream.failure());
    else if (stream->frameCount() == 0)
        problem = notDecodable(file.source);
    else if (const std::optional<std::string> mismatch = options_.frames.mismatch(stream->frameCount()))
        problem = file.source.string() + ": " + *mismatch;
    else if (const imaging::Status made = imaging::createSplitFolder(file.folder); !made)
        problem = cannotWrite(file.folder, made);
    lock.lock();
    file.opening = false;
    ++filesCounted_;
    if (problem) {
        failLocked(file, *problem);
    } else {
        file.framesNeeded = options_.frames.end(stream->frameCount());
        // A file breaks off in its last frame: frames asked for that end before it are whole.
        if (file.framesNeeded == stream->frameCount())
            file.damage = stream->damage();
        framesCounted_ += options_.frames.count(stream->frameCount());
        if (options_.timing)
            file.timing = FileFacts::of(file.source, *stream);
        file.stream = std::move(stream.value());
    }
    finishIfDoneLocked(file);
}

std::optional<BatchSplitter::EncodeJob> BatchSplitter::takeEncodeJobLocked() {
    while (!encodeQueue_.empty()) {
        EncodeJob job = std::move(encodeQueue_.front());
        encodeQueue_.pop_front();
        queuedBytes_ -= job.canvas.byteCount();
        if (!job.file->failed)
            return job;
        // Once one frame of a file could not be written, the rest of it is dropped unwritten.
        --job.file->framesInFlight;
        finishIfDoneLocked(*job.file);
    }
    return std::nullopt;
}

Canvas BatchSplitter::takeSpareCanvasLocked() {
    if (spareCanvases_.empty())
        return Canvas{};
    Canvas spare = std::move(spareCanvases_.back());
    spareCanvases_.pop_back();
    return spare;
}

// As many as could be in use at once are worth keeping; the byte bound keeps huge canvases from piling up.
void BatchSplitter::keepSpareCanvasLocked(Canvas canvas) {
    std::size_t spareBytes = canvas.rgba.capacity();
    for (const Canvas& spare : spareCanvases_)
        spareBytes += spare.rgba.capacity();
    if (spareCanvases_.size() < queueCapacity_ + workerCount_ && spareBytes <= maxQueuedBytes)
        spareCanvases_.push_back(std::move(canvas));
}

BatchSplitter::FileTask* BatchSplitter::decodableFileLocked() {
    const bool queueFull = encodeQueue_.size() >= queueCapacity_ || queuedBytes_ >= maxQueuedBytes;
    if (!encodeQueue_.empty() && queueFull)
        return nullptr;
    const auto file = std::find_if(open_.begin(), open_.end(), [](const FileTask& task) {
        return task.stream && !task.decoding && !task.exhausted && !task.failed;
    });
    return file == open_.end() ? nullptr : &*file;
}

BatchSplitter::FileTask* BatchSplitter::unopenedFileLocked() {
    if (waiting_.empty() || open_.size() >= workerCount_)
        return nullptr;
    open_.splice(open_.end(), waiting_, waiting_.begin());
    open_.back().opening = true;
    return &open_.back();
}

void BatchSplitter::failLocked(FileTask& file, const std::string& line) {
    if (file.failed)
        return;
    file.failed = true;
    anyFailed_ = true;
    reportFailure_(line);
}

// Removes file once nothing refers to it any more; wakes the workers either way, since a step has ended.
void BatchSplitter::finishIfDoneLocked(FileTask& file) {
    changed_.notify_all();
    const bool busy = file.opening || file.decoding || file.framesInFlight > 0;
    if (busy || !(file.exhausted || file.failed))
        return;
    if (file.timing && !file.failed)
        writeTimingLocked(file);
    // Said once every frame that arrived is written, so that the count is what the folder holds.
    if (file.damage)
        failLocked(file, file.source.string() + ": " +
                             imaging::damagedSplitMessage(*file.damage, file.framesWritten));
    ++filesDone_;
    open_.remove_if([&file](const FileTask& task) { return &task == &file; });
}

// Written last, once every frame they name is there; small enough to write without letting go of the lock.
void BatchSplitter::writeTimingLocked(FileTask& file) {
    const std::string json = timingJson({*file.timing});
    const std::string ffconcat = ffconcatList(*file.timing);
    for (const auto& [name, text] :
         {std::pair{"frames.json", &json}, std::pair{"frames.ffconcat", &ffconcat}}) {
        const std::filesystem::path target = file.folder / name;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
        if (const imaging::Status written = imaging::writeFileAtomically(target, {bytes, text->size()});
            !written) {
            failLocked(file, cannotWrite(target, written));
            return;
        }
    }
}

bool BatchSplitter::allDoneLocked() const {
    return waiting_.empty() && open_.empty() && encodeQueue_.empty();
}

} // namespace framesmith::cli
