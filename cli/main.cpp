// framesmith-split: writes every frame of GIF files as PNG files from a terminal, on the windows' engine.

#include "BatchSplitter.h"
#include "CommandLine.h"
#include "ConsoleReport.h"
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
    cli::BatchSplitter splitter(options.outputFolder, options.workerCount,
                                [&report](const std::string& line) { report.failure(line); });
    const std::size_t fileCount = options.files.size();
    const bool allSplit = splitter.run(options.files, [&](std::size_t filesDone, std::size_t framesDone) {
        report.progress(filesDone, fileCount, framesDone);
    });
    report.finish();
    return allSplit ? AllSplit : SomeFailed;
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
                return split(request);
            }
        },
        commandLine);
}
