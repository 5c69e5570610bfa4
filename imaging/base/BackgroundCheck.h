#pragma once

#include <atomic>
#include <chrono>
#include <future>

namespace framesmith::imaging {

// For a thread that checks a file beside what the user waits for (composing the frame asked for): on two
// cores, at the same priority, a GIF's check made the first jump to the end of a 1080p GIF a third slower.
// At this priority it has only a tenth of a core's share where the cores are busy, and still a whole one
// where they are not. Only advice: where the system refuses, the thread runs as any other.
void yieldToBrowsing();

// The check of a file a window's open leaves for later, run on a thread of its own at that priority, for a
// decoder (and its twins, which share it). When the last of them lets it go, the check is told to stop, so
// that it ends at its next step instead of being waited for to the end.
template <class Outcome> class BackgroundCheck {
  public:
    // check(stop) gives the outcome, looking at stop between its steps.
    template <class Check>
    explicit BackgroundCheck(Check check)
        : outcome_(std::async(std::launch::async, [this, check = std::move(check)] {
              yieldToBrowsing();
              return check(stop_);
          })) {}
    ~BackgroundCheck() { stop_ = true; } // then outcome_ waits for the thread, which stop_ outlives
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;

    bool done() const { return outcome_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // Waits for the check where it is not done.
    const Outcome& outcome() const { return outcome_.get(); }

  private:
    std::atomic<bool> stop_{false};
    std::shared_future<Outcome> outcome_;
};

} // namespace framesmith::imaging
