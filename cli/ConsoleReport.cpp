#include "ConsoleReport.h"

#include <cstdio>

namespace framesmith::cli {

ConsoleReport::ConsoleReport(bool showProgress) : showProgress_(showProgress) {}

void ConsoleReport::failure(const std::string& line) {
    std::lock_guard lock(mutex_);
    clearProgressLocked();
    std::fprintf(stderr, "framesmith-split: %s\n", line.c_str());
}

void ConsoleReport::progress(std::size_t filesDone, std::size_t fileCount, std::size_t framesDone) {
    if (!showProgress_)
        return;
    std::lock_guard lock(mutex_);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    const double framesPerSecond = elapsed.count() > 0 ? double(framesDone) / elapsed.count() : 0.0;
    // "\r\x1b[K": back to the start of the line and clear it, so a shorter line leaves nothing behind.
    std::fprintf(stderr, "\r\x1b[K%zu/%zu files, %zu frames, %.0f frames/s", filesDone, fileCount, framesDone,
                 framesPerSecond);
    std::fflush(stderr);
    progressShown_ = true;
}

void ConsoleReport::finish() {
    std::lock_guard lock(mutex_);
    if (progressShown_)
        std::fprintf(stderr, "\n");
    progressShown_ = false;
}

void ConsoleReport::clearProgressLocked() {
    if (progressShown_)
        std::fprintf(stderr, "\r\x1b[K");
    progressShown_ = false;
}

} // namespace framesmith::cli
