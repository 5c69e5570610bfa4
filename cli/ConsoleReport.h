#pragma once

#include "SplitProgress.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace framesmith::cli {

// What the user sees on stderr: one line per failure, and, on a terminal, a progress line that is redrawn in
// place. Safe to call from any thread.
class ConsoleReport {
  public:
    explicit ConsoleReport(bool showProgress);

    void failure(const std::string& line);
    // "2/5 files, 120/~360 frames, 33%, 85 frames/s, 3 s left": "~" while some files' frames are not yet
    // counted, the total then reckoned from the files that are.
    void progress(const imaging::SplitProgress& progress);
    // A line that is no failure of the run's, such as a library's warning.
    void note(const std::string& line);
    // Leaves the last progress line standing, ended by a newline.
    void finish();

  private:
    void clearProgressLocked();

    std::mutex mutex_;
    const bool showProgress_;
    bool progressShown_ = false;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace framesmith::cli
