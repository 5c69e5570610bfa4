/*
 * Runs one stored callback when a single-shot Qt timer fires, and reads the time from the steady
 * clock.
 */
#include "PlaybackClock.h"

namespace framesmith::ui {

TimerClock::TimerClock() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (wake_)
            wake_();
    });
}

PlaybackClock::Instant TimerClock::now() const {
    return std::chrono::steady_clock::now();
}

void TimerClock::wakeAfter(std::chrono::milliseconds delay, std::function<void()> wake) {
    wake_ = std::move(wake);
    // Starting a running timer restarts it, so the earlier delay no longer counts.
    timer_.start(delay);
}

void TimerClock::cancel() {
    timer_.stop();
    wake_ = nullptr;
}

} // namespace framesmith::ui
