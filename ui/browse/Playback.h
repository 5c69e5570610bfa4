#pragma once

#include "FramesAhead.h"
#include "PlaybackClock.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace framesmith::ui {

// Plays an animation in the window: its frames in order, each for its delay as browsers play it, as often as
// its loop count says, read ahead with the engine's sequential reader.
class Playback : public QObject {
    Q_OBJECT

  public:
    // clock must outlive the playback's last start or stop.
    explicit Playback(PlaybackClock& clock, QObject* parent = nullptr);
    ~Playback() override;

    void setClock(PlaybackClock& clock);
    // From frame first of the file at path, streamed from twins of opened where given (Image::twinDecoder());
    // the frame shown first is signalled once it has been read.
    void start(const std::filesystem::path& path, std::uint32_t first,
               std::unique_ptr<imaging::AnimationDecoder> opened = nullptr);
    // The frame shown last stays shown.
    void stop();
    bool playing() const { return frames_ != nullptr; }

  signals:
    void frameShown(std::uint32_t index, const QImage& frame);
    // Played through, or the file could not be read on: reason is empty then or says why.
    void ended(const QString& reason);

  private:
    void showNext();
    void framesArrived();
    void scheduleAfter(double delaySeconds);

    PlaybackClock* clock_;
    std::unique_ptr<imaging::FramesAhead> frames_;
    std::uint64_t run_ = 0;        // counts starts, so that a reader's late news of an earlier run is ignored
    bool waitingForFrame_ = false; // the clock has woken and no frame was read yet
    // When the frame shown last was due on the animation's own clock: the next one is due its delay after
    // that, however late the clock woke, so that playback keeps the animation's pace.
    std::optional<PlaybackClock::Instant> due_;
};

} // namespace framesmith::ui
