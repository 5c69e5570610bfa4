#pragma once

#include "PlaybackClock.h"

#include <chrono>
#include <functional>
#include <optional>

namespace framesmith::testing {

// A playback clock the test moves by hand: it records the delay asked for and wakes only when told to.
class ManualClock : public ui::PlaybackClock {
  public:
    void wakeAfter(std::chrono::milliseconds delay, std::function<void()> wake) override {
        pending = delay;
        wake_ = std::move(wake);
    }
    void cancel() override {
        pending.reset();
        wake_ = nullptr;
    }
    // Lets the delay asked for pass.
    void elapse() {
        std::function<void()> wake = std::move(wake_);
        cancel();
        if (wake)
            wake();
    }

    std::optional<std::chrono::milliseconds> pending;

  private:
    std::function<void()> wake_;
};

} // namespace framesmith::testing
