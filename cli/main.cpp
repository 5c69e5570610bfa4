// framesmith-split: writes every frame of animated GIF, WebP and PNG files as PNG files from a terminal, on
// the windows' engine.

#include "BatchSplitter.h"
#include "CommandLine.h"
#include "ConsoleReport.h"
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

// The facts --info tells of an opened file, with the frames --frames, --fps, --start and --end choose; why
// it cannot tell them when those do not fit the file.
imaging::Result<imaging::FileFacts> factsToTell(const cli::SplitOptions& options,
                                                const std::filesystem::path& file,
                                                const imaging::FrameStream& stream) {
    imaging::FileFacts facts = imaging::FileFacts::of(file, stream);
    if (options.frames.keepsAll() && !options.times.any())
        return facts;
    if (const std::optional<std::string> mismatch = options.frames.mismatch(stream.frameCount()))
        return imaging::Failure{imaging::ImagingError::FrameOutOfRange, *mismatch};
    facts.chosen = facts.choose(options.frames, options.times);
    if (facts.chosen->empty())
        return imaging::Failure{imaging::ImagingError::FrameOutOfRange, facts.noFrameChosen()};
    return facts;
}

// --info: the index of each file is all it reads; a file that cannot be read is reported and, in the JSON
// document, listed with its reason.
int describe(const cli::SplitOptions& options) {
    cli::ConsoleReport report(false);
    std::vector<imaging::FileEntry> entries;
    bool allRead = true;
    const imaging::DecodeLimits limits =
        imaging::DecodeLimits::forBudget(options.memoryBytes.value_or(imaging::defaultMemoryBudget()));
    for (const std::filesystem::path& file : options.files) {
        imaging::Result<imaging::FrameStream> stream = imaging::openSource(file, limits).stream;
        std::optional<imaging::Failure> failure;
        if (!stream)
            failure = stream.failure();
        else if (stream->frameCount() == 0)
            failure = imaging::Failure{imaging::ImagingError::NotDecodable, {}};
        if (failure) {
            report.failure(cli::infoProblem(file, *failure));
            entries.push_back(imaging::FileProblem{file, cli::sourceReason(*failure), failure->finding});
            allRead = false;
            continue;
        }
        for (const std::string& warning : stream->warnings())
            report.note(cli::failureLine(imaging::SourceWarning{file, warning}));
        imaging::Result<imaging::FileFacts> facts = factsToTell(options, file, stream.value());
        if (!facts) {
            report.failure(cli::failureLine(imaging::SelectionMismatch{file, facts.failure().detail}));
            entries.push_back(imaging::FileProblem{file, facts.failure().detail, {}});
            allRead = false;
        } else if (options.json) {
            entries.push_back(std::move(facts.value()));
        } else {
            std::fputs(imaging::infoText(facts.value()).c_str(), stdout);
            const std::size_t frameCount = facts->chosen ? facts->chosen->size() : facts->frames.size();
            if (options.sheet)
                allRead = describeSheet(options, file, stream.value(), std::uint32_t(frameCount), report) &&
                          allRead;
        }
    }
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
