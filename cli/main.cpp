// framesmith-split: writes every frame of GIF files as PNG files from a terminal, on the windows' engine.

#include "BatchSplitter.h"
#include "CommandLine.h"
#include "ConsoleReport.h"
#include "FrameTiming.h"
#include "Messages.h"
#include "UnitConst.h"

#include <cstdio>
#include <thread>
#include <type_traits>

#include <unistd.h>

using namespace framesmith;

namespace {

enum ExitCode { AllSplit = 0, SomeFailed = 1, UsageProblem = 2 };

int split(const cli::SplitOptions& options) {
    cli::ConsoleReport report(!options.quiet && ::isatty(STDERR_FILENO));
    cli::BatchSplitter splitter(options, [&report](const std::string& line) { report.failure(line); });
    const bool allSplit = splitter.run(
        options.files, [&report](const cli::SplitProgress& progress) { report.progress(progress); });
    report.finish();
    return allSplit ? AllSplit : SomeFailed;
}

// --info: the index of each file is all it reads; a file that cannot be read is reported and, in the JSON
// document, listed with its reason.
int describe(const cli::SplitOptions& options) {
    cli::ConsoleReport report(false);
    std::vector<cli::FileEntry> entries;
    bool allRead = true;
    for (const std::filesystem::path& file : options.files) {
        imaging::Result<imaging::FrameStream> stream = imaging::FrameStream::open(file);
        std::optional<imaging::Failure> failure;
        if (!stream)
            failure = stream.failure();
        else if (stream->frameCount() == 0)
            failure = imaging::Failure{imaging::ImagingError::NotDecodable, {}};
        if (failure) {
            report.failure(cli::sourceProblem(file, *failure));
            entries.push_back(cli::FileProblem{file, cli::sourceReason(*failure)});
            allRead = false;
        } else if (options.json) {
            entries.push_back(cli::FileFacts::of(file, stream.value()));
        } else {
            std::fputs(cli::infoText(cli::FileFacts::of(file, stream.value())).c_str(), stdout);
        }
    }
    if (options.json)
        std::fputs(cli::timingJson(entries).c_str(), stdout);
    return allRead ? AllSplit : SomeFailed;
}

} // namespace

int main(int argc, char** argv) {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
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
                std::fprintf(stderr, "framesmith-split: %s (see --help)\n", request.problem.c_str());
                return UsageProblem;
            } else {
                return request.info ? describe(request) : split(request);
            }
        },
        commandLine);
}
