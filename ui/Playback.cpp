#include "Playback.h"

#include <QMetaObject>

#include <chrono>
#include <cmath>

namespace framesmith::ui {

Playback::Playback(PlaybackClock& clock, QObject* parent) : QObject(parent), clock_(&clock) {}

// The clock is left alone: in the window it is a member that has gone before its children do.
Playback::~Playback() = default;

void Playback::setClock(PlaybackClock& clock) {
    stop();
    clock_ = &clock;
}

void Playback::start(const std::filesystem::path& path, std::uint32_t first) {
    stop();
    const std::uint64_t run = ++run_;
    frames_ = std::make_unique<imaging::FramesAhead>(path, first, [this, run] {
        // From the reading thread to this object's: the reader goes before this object does.
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                if (run == run_)
                    framesArrived();
            },
            Qt::QueuedConnection);
    });
    waitingForFrame_ = true;
}

void Playback::stop() {
    clock_->cancel();
    frames_.reset();
    waitingForFrame_ = false;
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
    // Shown late when reading fell behind: the frame after still gets its whole delay.
    const auto delay = std::chrono::milliseconds(std::lround(frame->delaySeconds * 1000));
    clock_->wakeAfter(delay, [this] { showNext(); });
}

} // namespace framesmith::ui
