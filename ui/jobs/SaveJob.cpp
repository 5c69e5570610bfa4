/*
 * Runs the engine's split on one source file and turns the outcome into a count of things saved
 * and not saved. The two factories choose the settings and the report's wording, and both write
 * straight into the chosen folder. After start, each fileDone of the pipeline feeds record, and
 * its finished is passed on as this job's own, which is when the report is meant to be read.
 */
#include "SaveJob.h"

#include "FilePaths.h"
#include "UsableCpus.h"

namespace framesmith::ui {

namespace {

imaging::SplitSettings intoFolder(const QString& folder) {
    imaging::SplitSettings settings;
    settings.outputFolder = toFileSystemPath(folder);
    settings.layout = imaging::FolderLayout::IntoOutputFolder;
    settings.workerCount = int(imaging::usableCpuCount());
    return settings;
}

} // namespace

SaveJob* SaveJob::allFrames(const QString& source, const QString& folder, QObject* parent) {
    imaging::SplitSettings settings = intoFolder(folder);
    settings.names = settings.names.numberedFrom(1);
    return new SaveJob(settings, source,
                       RunReport(QStringLiteral("frame"), QStringLiteral("frames"), QStringLiteral("saved")),
                       parent);
}

SaveJob* SaveJob::spriteSheet(const QString& source, const QString& folder, QObject* parent) {
    imaging::SplitSettings settings = intoFolder(folder);
    // Setting sheet, even to its defaults, is what makes record count the output as one thing.
    settings.sheet = imaging::SheetSettings{};
    return new SaveJob(
        settings, source,
        RunReport(QStringLiteral("sprite sheet"), QStringLiteral("sprite sheets"), QStringLiteral("saved")),
        parent);
}

SaveJob::SaveJob(const imaging::SplitSettings& settings, const QString& source, RunReport report,
                 QObject* parent)
    : QObject(parent), report_(std::move(report)),
      job_(std::make_unique<PipelineJob>(settings, std::vector{toFileSystemPath(source)})) {
    connect(job_.get(), &PipelineJob::fileDone, this, &SaveJob::record);
    connect(job_.get(), &PipelineJob::finished, this, &SaveJob::finished);
}

void SaveJob::start() {
    job_->start();
}

// Warnings aside, each shortfall is one thing not saved; a sheet is one thing, frames are each one.
void SaveJob::record(int file) {
    const imaging::FileOutcome& outcome = job_->outcome(file);
    bool anyFailed = false;
    for (const imaging::SplitFailure& failure : outcome.failures)
        if (!std::holds_alternative<imaging::SourceWarning>(failure)) {
            report_.record(WriteFailure(failure));
            anyFailed = true;
        }
    const bool sheet = job_->settings().sheet.has_value();
    // Successes are recorded one by one beside the failures: 10 frames written and 2 failures give
    // 12 records, 2 of them failed. A sheet with any failure but a warning adds no success.
    const std::uint32_t saved = sheet ? (anyFailed ? 0 : 1) : outcome.framesWritten;
    for (std::uint32_t count = 0; count < saved; ++count)
        report_.record(std::nullopt);
}

} // namespace framesmith::ui
