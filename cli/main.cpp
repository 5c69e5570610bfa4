// framesmith-split: writes every frame of animated GIF, WebP and PNG files as PNG files from a terminal, on
// the windows' engine.

#include "BatchSplitter.h"
#include "CommandLine.h"
#include "ConsoleReport.h"
#include "FileInfo.h"
#include "FrameTiming.h"
#include "LibraryMessages.h"
#include "MemoryBudget.h"
#include "Messages.h"
#include "PrintableText.h"
#include "SheetPlan.h"
#include "SourceFiles.h"
#include "SourceStream.h"
#include "SplitLayout.h"
#include "StopSignals.h"
#include "UnitConst.h"
#include "UsableCpus.h"

#include <QCoreApplication>
#include <QImageReader>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <type_traits>

#include <unistd.h>

using namespace framesmith;

namespace {

enum ExitCode { AllSplit = 0, SomeFailed = 1, UsageProblem = 2 };

int split(const cli::SplitOptions& options) {
    cli::ConsoleReport report(!options.quiet && ::isatty(STDERR_FILENO));
    imaging::routeLibraryMessages([&report](const std::string& line) { report.note(line); });
    imaging::BatchSplitter splitter(options, [&report](const imaging::SplitFailure& failure) {
        report.failure(cli::failureLine(failure));
    });
    const cli::StopSignals stopSignals([&splitter] { splitter.stop(); });
    const bool allSplit = splitter.run(
        options.files, [&report](const imaging::SplitProgress& progress) { report.progress(progress); });
    report.finish();
    imaging::routeLibraryMessages({});
    // As a shell reports a command that a signal ended: 130 for SIGINT, 143 for SIGTERM.
    if (stopSignals.received() != 0)
        return 128 + stopSignals.received();
    return allSplit ? AllSplit : SomeFailed;
}

// --info --sheet: the pages the split would write, before any is; false when the frames fit no page.
bool describeSheet(const cli::SplitOptions& options, const std::filesystem::path& file,
                   const imaging::FrameStream& stream, std::uint32_t frameCount, cli::ConsoleReport& report) {
    const imaging::Result<imaging::SheetPlan> plan =
        imaging::planSheet(stream.width(), stream.height(), frameCount, *options.sheet);
    if (!plan) {
        report.failure(cli::failureLine(imaging::SelectionMismatch{file, plan.failure().finding}));
        return false;
    }
    const bool sizesAreBounds = options.sheet->trim || options.unique;
    std::fputs(imaging::sheetPlanText(printable(imaging::shownSource(file)), frameCount, plan.value(),
                                      sizesAreBounds)
                   .c_str(),
               stdout);
    return true;
}

// --info of one file, appended to entries for the JSON document or printed; false when it could not be told.
bool describeFile(const cli::SplitOptions& options, const std::filesystem::path& file,
                  const imaging::DecodeLimits& limits, std::vector<imaging::FileEntry>& entries,
                  cli::ConsoleReport& report) {
    const imaging::Result<imaging::FrameStream> stream = imaging::openSource(file, limits).stream;
    imaging::ToldFile told = imaging::tellFile(file, stream, options.frames, options.times);
    if (const auto* failed = std::get_if<imaging::SourceFailed>(&told)) {
        report.failure(cli::infoProblem(file, failed->failure));
        entries.push_back(
            imaging::FileProblem{file, cli::sourceReason(failed->failure), failed->failure.finding});
        return false;
    }
    for (const std::string& warning : stream.value().warnings())
        report.note(cli::failureLine(imaging::SourceWarning{file, warning}));
    if (const auto* mismatch = std::get_if<imaging::SelectionMismatch>(&told)) {
        report.failure(cli::failureLine(*mismatch));
        entries.push_back(imaging::FileProblem{file, mismatch->problem, {}});
        return false;
    }
    imaging::FileFacts& facts = std::get<imaging::FileFacts>(told);
    if (options.json) {
        entries.push_back(std::move(facts));
        return true;
    }
    std::fputs(imaging::infoText(facts).c_str(), stdout);
    const std::size_t frameCount = facts.chosen ? facts.chosen->size() : facts.frames.size();
    return !options.sheet || describeSheet(options, file, stream.value(), std::uint32_t(frameCount), report);
}

// --info: the index of each file is all it reads; a file that cannot be read is reported and, in the JSON
// document, listed with its reason.
int describe(const cli::SplitOptions& options) {
    cli::ConsoleReport report(false);
    std::vector<imaging::FileEntry> entries;
    bool allRead = true;
    const imaging::DecodeLimits limits =
        imaging::DecodeLimits::forBudget(options.memoryBytes.value_or(imaging::defaultMemoryBudget()));
    for (const std::filesystem::path& file : options.files)
        allRead = describeFile(options, file, limits, entries, report) && allRead;
    if (options.json)
        std::fputs(imaging::timingJson(entries).c_str(), stdout);
    return allRead ? AllSplit : SomeFailed;
}

// Standard input on a terminal would wait for typed bytes that make no animation.
bool readsTerminal(const cli::SplitOptions& options) {
    return ::isatty(STDIN_FILENO) &&
           std::any_of(options.files.begin(), options.files.end(), imaging::isStandardInput);
}

int usageProblem(const std::string& problem) {
    std::fprintf(stderr, "framesmith-split: %s (see --help)\n", printable(problem).c_str());
    return UsageProblem;
}

} // namespace

int main(int argc, char** argv) {
    cli::StopSignals::block();
    // A file size limit then fails the write with "File too large" instead of killing the run mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt's image plugins are loaded here, on the main thread of a program with an application object: loaded
    // first by a short-lived worker, their objects outlived the thread and corrupted the heap at exit.
    int programNameOnly = 1;
    const QCoreApplication application(programNameOnly, argv);
    static_cast<void>(QImageReader::supportedImageFormats());
    const int cores = int(imaging::usableCpuCount());
    const cli::CommandLine commandLine = cli::parseCommandLine({argv + 1, argv + argc}, cores);
    return std::visit(
        [](const auto& request) -> int {
            using Request = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<Request, cli::ShowHelp>) {
                std::fputs(cli::usageText, stdout);
                return AllSplit;
            } else if constexpr (std::is_same_v<Request, cli::ShowVersion>) {
                std::printf("framesmith-split %s\n", UnitConst::kVersion);
                return AllSplit;
            } else if constexpr (std::is_same_v<Request, cli::UsageError>) {
                return usageProblem(request.problem);
            } else if (readsTerminal(request)) {
                return usageProblem("- reads an animation from standard input, which is a terminal: pipe "
                                    "one in, as in curl URL | framesmith-split -");
            } else {
                return request.info ? describe(request) : split(request);
            }
        },
        commandLine);
}
