#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace framesmith::cli {

// Turns SIGINT and SIGTERM into a request to stop, taken on a thread of its own rather than in a signal
// handler, so that stopping may lock and allocate like any other code. A second signal ends the process at
// once, after removing the temporary files still being written.
class StopSignals {
  public:
    // Blocks the signals it watches in the calling thread and every thread started after it; call it first in
    // main.
    static void block();

    // stop is called once, on the watching thread, at the first signal.
    explicit StopSignals(std::function<void()> stop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked to stop, or 0.
    int received() const { return received_; }

  private:
    void watch(const std::stop_token& done);

    std::function<void()> stop_;
    std::atomic<int> received_{0};
    std::jthread watcher_;
};

} // namespace framesmith::cli
