/*
 * Runs a BatchSplitter on a separate thread and turns its observer calls into Qt signals, with
 * file indexes narrowed to int.
 */
#include "PipelineJob.h"

namespace framesmith::ui {

PipelineJob::PipelineJob(imaging::SplitSettings settings, std::vector<std::filesystem::path> files,
                         QObject* parent)
    : QObject(parent), settings_(std::move(settings)), files_(std::move(files)),
      // Each failure reaches the window with its file's outcome.
      splitter_(
          settings_, [](const imaging::SplitFailure&) {}, this) {}

// Destroying a std::thread that is still joinable ends the program. The stop comes first so that
// the join does not wait for all remaining files.
PipelineJob::~PipelineJob() {
    if (!thread_.joinable())
        return;
    splitter_.stop();
    thread_.join();
}

// Call it once per job. The thread uses files_ and splitter_ in place, which holds because the
// destructor joins it before they go.
void PipelineJob::start() {
    thread_ = std::thread([this] {
        const bool whole = splitter_.run(files_, [](const imaging::SplitProgress&) {});
        emit finished(whole);
    });
}

void PipelineJob::stop() {
    splitter_.stop();
}

// at() throws for an index without an outcome.
const imaging::FileOutcome& PipelineJob::outcome(int file) const {
    return splitter_.outcomes().at(std::size_t(file));
}

// Emitted from the split's workers: the connections to the window's objects queue them.
void PipelineJob::fileStarted(std::size_t file, std::uint32_t framesToWrite) {
    emit fileOpened(int(file), framesToWrite);
}

void PipelineJob::framesEncoded(std::size_t file, std::uint32_t encoded, std::uint32_t framesToWrite) {
    emit encodingProgressed(int(file), encoded, framesToWrite);
}

void PipelineJob::framesWritten(std::size_t file, std::uint32_t written, std::uint32_t framesToWrite) {
    emit writingProgressed(int(file), written, framesToWrite);
}

void PipelineJob::fileEnded(std::size_t file, const imaging::FileOutcome&) {
    emit fileDone(int(file));
}

} // namespace framesmith::ui
