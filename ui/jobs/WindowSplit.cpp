/*
 * Splits the listed files through a PipelineJob and shows the run in two status lines, a progress
 * bar and the list's status column. The start method clears old statuses, builds the job and
 * connects it; from then on the job's signals drive the display. Each finished file is recorded in
 * the report, and the end of the job hides the bar and emits finished. Without an encoder no job
 * is made: each file is recorded as failed and finished comes from the event loop. The job numbers
 * files by their place in paths_, so the list handed to it must keep that order.
 */
#include "WindowSplit.h"

#include "FilePaths.h"
#include "GifDropList.h"
#include "MemoryBudget.h"
#include "PrintableText.h"
#include "SplitLayout.h"
#include "UsableCpus.h"
#include "WindowTexts.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace framesmith::ui {

namespace {

// The progress bar's steps per file: the frames of each file share them.
constexpr int progressSteps = 1000;

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

imaging::SplitSettings windowSplitSettings(const QString& outputFolder) {
    imaging::SplitSettings settings;
    settings.outputFolder = toFileSystemPath(outputFolder);
    settings.workerCount = int(imaging::usableCpuCount());
    settings.order = imaging::WriteOrder::LastFrameFirst;
    // The status lines tell of one file at a time; its frames still go to every worker.
    settings.filesAtOnce = 1;
    return settings;
}

// What the list's status column and the end message say of a file: its first shortfall, warnings aside.
std::optional<imaging::SplitFailure> firstShortfall(const imaging::FileOutcome& outcome) {
    for (const imaging::SplitFailure& failure : outcome.failures)
        if (!std::holds_alternative<imaging::SourceWarning>(failure))
            return failure;
    return std::nullopt;
}

bool isMissing(const imaging::FileOutcome& outcome) {
    // Only the first failure is looked at, and an empty list gives a null pointer, since front
    // must not be called on it.
    const auto* failed =
        outcome.failures.empty() ? nullptr : std::get_if<imaging::SourceFailed>(&outcome.failures.front());
    return failed && failed->failure.error == imaging::ImagingError::FileNotFound;
}

} // namespace

WindowSplit::WindowSplit(Shown shown, const QStringList& paths, const QString& outputFolder, bool canEncode,
                         QObject* parent)
    : QObject(parent), shown_(shown), paths_(paths), outputFolder_(outputFolder), canEncode_(canEncode),
      report_(QStringLiteral("file"), QStringLiteral("files"), QStringLiteral("split")) {}

void WindowSplit::start() {
    // A file the run does not reach, cancelled before it, must not keep what the run before said of it.
    for (const QString& path : std::as_const(paths_))
        shown_.list->clearStatus(shown_.list->rowOf(path));
    if (!canEncode_) {
        for (const QString& path : std::as_const(paths_))
            report_.record(WriteFailure(
                nativePath(imaging::splitFolderFor(toFileSystemPath(outputFolder_), toFileSystemPath(path))),
                imaging::Status{imaging::ImagingError::NoEncoder, {}}));
        // Told as a run's end is, from the event loop, as every run ends.
        QTimer::singleShot(0, this, &WindowSplit::finished);
        // No job exists on this path, so cancel has nothing to stop and finished still arrives.
        return;
    }
    std::vector<std::filesystem::path> files;
    for (const QString& path : std::as_const(paths_))
        files.push_back(toFileSystemPath(path));
    job_ = std::make_unique<PipelineJob>(windowSplitSettings(outputFolder_), std::move(files));
    connect(job_.get(), &PipelineJob::fileOpened, this, &WindowSplit::showFileOpened);
    connect(job_.get(), &PipelineJob::encodingProgressed, this,
            [this](int, quint32 encoded, quint32 count) { showEncoding(encoded, count); });
    connect(job_.get(), &PipelineJob::writingProgressed, this,
            [this](int, quint32 written, quint32 count) { showWriting(written, count); });
    connect(job_.get(), &PipelineJob::fileDone, this, &WindowSplit::showFileDone);
    connect(job_.get(), &PipelineJob::finished, this, &WindowSplit::end);
    // Each file owns an equal stretch of the bar whatever its frame count: 3 files make a range of
    // 0 to 3000.
    shown_.progress->setRange(0, int(paths_.size()) * progressSteps);
    shown_.progress->setValue(0);
    shown_.progress->show();
    job_->start();
}

void WindowSplit::cancel() {
    if (job_)
        job_->stop();
}

void WindowSplit::showFileOpened(int file, quint32 framesToWrite) {
    // Counts files as they open, starting at 1 for the first, and the status line and the bar go
    // by this count rather than by the file's index.
    ++filesStarted_;
    shown_.fileLine->setText(
        text(WindowTexts::splitProgressText).arg(filesStarted_).arg(paths_.size()).arg(shownPath(file)));
    showFrameLine(text(WindowTexts::frameTotalText).arg(framesToWrite));
    shown_.progress->setValue((filesStarted_ - 1) * progressSteps);
}

void WindowSplit::showEncoding(quint32 encoded, quint32 framesToWrite) {
    showFrameLine(text(WindowTexts::readingProgressText).arg(encoded).arg(framesToWrite));
}

void WindowSplit::showWriting(quint32 written, quint32 framesToWrite) {
    showFrameLine(text(WindowTexts::frameProgressText).arg(written).arg(framesToWrite));
    // Multiplied in 64 bits, because the product would pass 32 bits from about 4.3 million frames
    // on. Writing 50 of 200 frames gives 250 steps; a file with no frames to write stays at 0
    // instead of dividing by zero.
    const int withinFile =
        framesToWrite == 0 ? 0 : int(std::uint64_t(written) * progressSteps / framesToWrite);
    // In the second file those 250 steps put the bar at 1250. The lower bound of 1 keeps the value
    // from going negative if no file has been counted yet.
    shown_.progress->setValue((std::max(filesStarted_, 1) - 1) * progressSteps + withinFile);
}

void WindowSplit::showFileDone(int file) {
    const imaging::FileOutcome& outcome = job_->outcome(file);
    if (isMissing(outcome))
        shown_.fileLine->setText(shownPath(file) + text(WindowTexts::missingFileSuffix));
    const std::optional<imaging::SplitFailure> shortfall = firstShortfall(outcome);
    // A file with a shortfall shows its reason in the list even when some of its frames were
    // written; the frame count appears only when nothing but warnings came up.
    const std::optional<WriteFailure> failed =
        shortfall ? std::optional(WriteFailure(*shortfall)) : std::nullopt;
    report_.record(failed);
    shown_.list->setStatus(shown_.list->rowOf(paths_.at(file)),
                           failed ? failed->reason
                                  : text(WindowTexts::framesWrittenText).arg(outcome.framesWritten));
    // A file that failed partway still counts here if at least one frame was written, and a later
    // file replaces an earlier one.
    if (outcome.framesWritten > 0)
        lastSplit_ = paths_.at(file);
}

// As the status line names a file: native separators, characters that do not print escaped.
QString WindowSplit::shownPath(int file) const {
    return printable(nativePath(toFileSystemPath(paths_.at(file))));
}

void WindowSplit::showFrameLine(const QString& line) {
    shown_.frameLine->setText(line);
}

void WindowSplit::end() {
    shown_.progress->hide();
    emit finished();
}

} // namespace framesmith::ui
