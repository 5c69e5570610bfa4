#pragma once

#include "PlaybackClock.h"

#include <chrono>
#include <functional>
#include <optional>

namespace framesmith::testing {

// A playback clock the test moves by hand: it records the delay asked for and wakes only when told to, its
// time moving only as the test lets delays pass.
class ManualClock : public ui::PlaybackClock {
  public:
    Instant now() const override { return now_; }
    void wakeAfter(std::chrono::milliseconds delay, std::function<void()> wake) override {
        pending = delay;
        wake_ = std::move(wake);
    }
    void cancel() override {
        pending.reset();
        wake_ = nullptr;
    }
    // Lets the delay asked for pass, and late more besides, as a busy machine wakes timers late.
    void elapse(std::chrono::milliseconds late = std::chrono::milliseconds(0)) {
        std::function<void()> wake = std::move(wake_);
        if (pending)
            now_ += *pending + late;
        cancel();
        if (wake)
            wake();
    }

    std::optional<std::chrono::milliseconds> pending;

  private:
    std::function<void()> wake_;
    Instant now_;
};

} // namespace framesmith::testing
