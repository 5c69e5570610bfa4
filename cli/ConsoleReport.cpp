/*
 * Prints notes, failures and a redrawn progress line to stderr, holding one mutex while writing so
 * that lines from different threads do not mix. The progress line carries no newline, so
 * progressShown_ remembers that it still occupies the terminal line. A note erases it first and
 * the next progress call draws it again, while finish ends it with a newline.
 */
#include "ConsoleReport.h"

#include "PrintableText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace framesmith::cli {

namespace {

// Rounding comes before the unit is chosen, so 59.6 gives "1 min 0 s left", not "60 s left". 3725
// gives "1 h 2 min left", the odd seconds dropped.
std::string timeLeft(double seconds) {
    const long whole = std::lround(seconds);
    if (whole < 60)
        return std::to_string(whole) + " s left";
    if (whole < 3600)
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s left";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min left";
}

} // namespace

ConsoleReport::ConsoleReport(bool showProgress) : showProgress_(showProgress) {}

void ConsoleReport::failure(const std::string& line) {
    note(line);
}

void ConsoleReport::note(const std::string& line) {
    std::lock_guard lock(mutex_);
    clearProgressLocked();
    std::fprintf(stderr, "framesmith-split: %s\n", printable(line).c_str());
}

void ConsoleReport::progress(const imaging::SplitProgress& progress) {
    if (!showProgress_)
        return;
    // The min keeps this unsigned subtraction from wrapping round should filesCounted exceed
    // fileCount.
    const std::size_t uncounted = progress.fileCount - std::min(progress.filesCounted, progress.fileCount);
    const double perFile =
        progress.filesCounted ? double(progress.framesCounted) / progress.filesCounted : 0.0;
    // With 3 of 5 files counted at 216 frames, perFile is 72 and the other two add 144, making
    // 360. The max keeps the estimate from falling below the frames done, which would show over
    // 100% and a negative time left.
    const double total = std::max(progress.framesCounted + uncounted * perFile, double(progress.framesDone));
    const double done = double(progress.framesDone);
    std::lock_guard lock(mutex_);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    const double framesPerSecond = elapsed.count() > 0 ? done / elapsed.count() : 0.0;
    const double percent = total > 0 ? 100.0 * done / total : 0.0;
    const std::string left =
        framesPerSecond > 0 ? timeLeft((total - done) / framesPerSecond) : "time left unknown";
    // "\r\x1b[K": back to the start of the line and clear it, so a shorter line leaves nothing behind.
    std::fprintf(stderr, "\r\x1b[K%zu/%zu files, %zu/%s%.0f frames, %.0f%%, %.0f frames/s, %s",
                 progress.filesDone, progress.fileCount, progress.framesDone, uncounted ? "~" : "", total,
                 percent, framesPerSecond, left.c_str());
    std::fflush(stderr);
    progressShown_ = true;
}

void ConsoleReport::finish() {
    std::lock_guard lock(mutex_);
    if (progressShown_)
        std::fprintf(stderr, "\n");
    progressShown_ = false;
}

// The caller must already hold mutex_, which cannot be locked twice by one thread.
void ConsoleReport::clearProgressLocked() {
    if (progressShown_)
        std::fprintf(stderr, "\r\x1b[K");
    progressShown_ = false;
}

} // namespace framesmith::cli
