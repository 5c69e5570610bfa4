#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace framesmith::ui {

// When playback shows its next frame: a timer in the program, a clock the test moves by hand in tests.
class PlaybackClock {
  public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~PlaybackClock() = default;
    virtual Instant now() const = 0;
    // Calls wake once, after delay, on the window's thread; replaces a wake not yet called.
    virtual void wakeAfter(std::chrono::milliseconds delay, std::function<void()> wake) = 0;
    virtual void cancel() = 0;
};

// The program's clock: a precise single-shot timer, since animations run at their delays to the millisecond.
class TimerClock : public PlaybackClock {
  public:
    TimerClock();
    Instant now() const override;
    void wakeAfter(std::chrono::milliseconds delay, std::function<void()> wake) override;
    void cancel() override;

  private:
    QTimer timer_;
    std::function<void()> wake_;
};

} // namespace framesmith::ui
