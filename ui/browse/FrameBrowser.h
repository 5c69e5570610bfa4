#pragma once

#include "BackgroundFrames.h"
#include "DecodeLimits.h"
#include "FrameStep.h"
#include "Image.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QListWidget;

namespace framesmith::ui {

class FrameRows;

// The frame list of the file shown, and the frames of that file composed off the message loop: the one the
// preview waits for and thumbnails for the items in view, so that choosing or scrolling never waits.
class FrameBrowser : public QObject {
    Q_OBJECT

  public:
    // The thumbnails kept at once, however many frames and however large they are; the ones made longest ago
    // go.
    static constexpr qsizetype thumbnailBytesKept = qsizetype(8) << 20;

    // frameList must outlive the browser; limits bound what the composing keeps of the file.
    FrameBrowser(QListWidget& frameList, imaging::DecodeLimits limits, QObject* parent = nullptr);
    ~FrameBrowser() override;

    // Frames of the file browsed before are no longer composed, and those still on their way are dropped;
    // the file at path is opened at the first request. Best called before the window loads the file itself:
    // the earlier file's composing gives its memory back first.
    void browse(const QString& path);
    // The file browsed as the window opened it (Image::twin()), for the composing to start from
    // instead of reading and checking the file again.
    void shareOpenedFile(imaging::Image opened);
    const QString& path() const { return path_; }
    // Refills the list with an item " 1 ", " 2 ", ... for each frame, none of them chosen.
    void listFrames(std::uint32_t frameCount);
    // The frames whose items are selected, in list order.
    std::vector<std::uint32_t> selectedFrames() const;
    QString label(std::uint32_t frameIndex) const;
    // Makes the frame's item the current and only selected one, scrolled into view, without the list's
    // signals: the frame is shown already, and nobody chose it.
    void markShown(std::uint32_t frameIndex);
    // Moves the list's current and only selected item a step on from current, as if the user had moved it:
    // the list's signals tell the window. Left and Right over the list step this way too.
    void step(FrameStep step, int current);

    // The frame the preview is to show once composed.
    void awaitFrame(std::uint32_t frameIndex);
    // Another frame is shown now: the one awaited must not replace it when it comes.
    void stopAwaiting();
    // Asks for the thumbnails the items in view lack, and for no others, as large as the column has room for
    // beside the frame numbers: after each resize of the list.
    void requestThumbnailsInView();
    // The size thumbnails are made at now; empty where the column has no room for them.
    QSize thumbnailSize() const { return thumbnailSize_; }
    // What the thumbnails shown hold: within thumbnailBytesKept.
    qsizetype thumbnailBytes() const { return thumbnailBytes_; }
    // Waits for the frame being composed; nothing is composed any more until the next request.
    void stopComposing();

  signals:
    void frameComposed(std::uint32_t frameIndex, const QImage& frame);
    void frameNotComposed(std::uint32_t frameIndex, const QString& reason);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Thumbnailed {
        std::uint32_t row = 0;
        qsizetype bytes = 0;
    };

    int rowsInView() const;
    QSize thumbnailSizeForColumn() const;
    QSize thumbnailPixels() const;
    // A new size drops the thumbnails of the old one.
    void fitThumbnailsToColumn();
    imaging::BackgroundFrames& backgroundFrames();
    void delivered(std::uint64_t load, const imaging::BackgroundFrames::Composed& composed);
    void thumbnailComposed(const imaging::BackgroundFrames::Composed& composed);

    QListWidget& frameList_;
    FrameRows* rows_; // the list's delegate: the height of its rows
    const imaging::DecodeLimits limits_;
    // Started at the first request: a file loaded only to be split is never opened a second time.
    std::unique_ptr<imaging::BackgroundFrames> backgroundFrames_;
    imaging::Image sharedFile_; // handed to the composing when it starts
    QString path_;
    std::uint64_t load_ = 0; // counts files browsed, so that frames of an earlier file are dropped
    std::optional<std::uint32_t> frameAwaited_;
    std::deque<Thumbnailed> thumbnailed_; // items showing a thumbnail, oldest first
    qsizetype thumbnailBytes_ = 0;
    QSize thumbnailSize_{0, 0};
};

} // namespace framesmith::ui
