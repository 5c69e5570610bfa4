#include "Playback.h"

#include "WindowWorkers.h"

#include <QMetaObject>

#include <chrono>

namespace framesmith::ui {

Playback::Playback(PlaybackClock& clock, QObject* parent) : QObject(parent), clock_(&clock) {}

// The clock is left alone: in the window it is a member that has gone before its children do.
Playback::~Playback() = default;

void Playback::setClock(PlaybackClock& clock) {
    stop();
    clock_ = &clock;
}

void Playback::start(const std::filesystem::path& path, std::uint32_t first,
                     std::unique_ptr<imaging::AnimationDecoder> opened) {
    stop();
    const std::uint64_t run = ++run_;
    const auto arrived = [this, run] {
        // From the reading worker to this object's thread: the reader goes before this object does.
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                if (run == run_)
                    framesArrived();
            },
            Qt::QueuedConnection);
    };
    imaging::DecodeLimits limits;
    limits.pool = &windowWorkers();
    frames_ = std::make_unique<imaging::FramesAhead>(windowWorkers(), path, first, arrived, 3, limits,
                                                     std::move(opened));
    waitingForFrame_ = true;
    due_.reset();
}

void Playback::stop() {
    clock_->cancel();
    frames_.reset();
    waitingForFrame_ = false;
    due_.reset();
}

void Playback::framesArrived() {
    if (waitingForFrame_)
        showNext();
}

void Playback::showNext() {
    if (!frames_)
        return;
    std::optional<imaging::FramesAhead::Frame> frame = frames_->take();
    if (!frame) {
        waitingForFrame_ = !frames_->ended();
        if (waitingForFrame_)
            return;
        const std::optional<imaging::Failure> failure = frames_->failure();
        stop();
        emit ended(failure ? QString::fromStdString(failure->message()) : QString());
        return;
    }
    waitingForFrame_ = false;
    emit frameShown(frame->index, frame->image);
    if (!frames_)
        return; // whoever was told stopped the playback
    scheduleAfter(frame->delaySeconds);
}

void Playback::scheduleAfter(double delaySeconds) {
    using namespace std::chrono;
    const auto delay = duration_cast<PlaybackClock::Instant::duration>(duration<double>(delaySeconds));
    const PlaybackClock::Instant now = clock_->now();
    PlaybackClock::Instant shownAt = due_.value_or(now);
    // More than a whole frame behind (reading fell behind, the machine was busy): catching up would rush the
    // frames after, so the animation's clock starts again from now and the next frame gets its whole delay.
    if (now - shownAt > delay)
        shownAt = now;
    due_ = shownAt + delay;
    // Rounded up: a timer that wakes early would show the frame before its time.
    clock_->wakeAfter(ceil<milliseconds>(*due_ - now), [this] { showNext(); });
}

} // namespace framesmith::ui
