#include "FrameBrowser.h"

#include "FilePaths.h"
#include "WindowWorkers.h"

#include <QIcon>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace framesmith::ui {

namespace {

constexpr int frameListItemHeight = 13;
// Thumbnails take what the column leaves beside the frame numbers, in steps, so that dragging the splitter
// does not ask for them all again at every pixel; none where a thumbnail would be too small to tell apart.
constexpr int thumbnailWidthStep = 8;
constexpr int smallestThumbnailWidth = 24;
constexpr int largestThumbnailWidth = 160;
// A box of 3:2, which 4:3 and 16:9 frames fill nearly, with a gap between rows so that neighbours do not
// merge into stripes.
constexpr int thumbnailRowGap = 4;
// Beside the label and from the column's edge.
constexpr int thumbnailMargin = 6;
QString frameLabel(std::uint32_t frameNumber) {
    return QStringLiteral(" %1 ").arg(frameNumber);
}

} // namespace

// Every row of the frame list as tall as the thumbnails and their gap: with uniform item sizes the list asks
// one item for all, however many frames there are.
class FrameRows : public QStyledItemDelegate {
  public:
    explicit FrameRows(QObject* parent) : QStyledItemDelegate(parent) {}
    void setRowHeight(int height) { rowHeight_ = height; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), rowHeight_);
    }

  private:
    int rowHeight_ = frameListItemHeight;
};

FrameBrowser::FrameBrowser(QListWidget& frameList, imaging::DecodeLimits limits, QObject* parent)
    : QObject(parent), frameList_(frameList), rows_(new FrameRows(this)), limits_(limits) {
    frameList_.setIconSize(thumbnailSize_);
    frameList_.setItemDelegate(rows_);
    frameList_.installEventFilter(this);
}

FrameBrowser::~FrameBrowser() = default;

void FrameBrowser::browse(const QString& path) {
    backgroundFrames_.reset();
    sharedFile_ = imaging::Image();
    path_ = path;
    ++load_;
}

void FrameBrowser::shareOpenedFile(imaging::Image opened) {
    if (!backgroundFrames_)
        sharedFile_ = std::move(opened);
}

void FrameBrowser::listFrames(std::uint32_t frameCount) {
    {
        // Refilling the list moves no focus of the user's: the new image stays on its frame 0.
        const QSignalBlocker quiet(frameList_);
        frameList_.clear();
        QStringList labels;
        labels.reserve(static_cast<qsizetype>(frameCount));
        for (std::uint32_t number = 1; number <= frameCount; ++number)
            labels << frameLabel(number);
        frameList_.addItems(labels);
    }
    thumbnailed_.clear();
    thumbnailBytes_ = 0;
    // The widest label may be wider than the last file's.
    thumbnailSize_ = QSize();
    fitThumbnailsToColumn();
}

QSize FrameBrowser::thumbnailSizeForColumn() const {
    const int labelWidth =
        frameList_.fontMetrics().horizontalAdvance(frameLabel(std::uint32_t(frameList_.count())));
    // Measured as if the scroll bar were there: taller rows bring it, and it must not then take back the room
    // they were sized for.
    const int scrollBar = frameList_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &frameList_);
    const int room = frameList_.contentsRect().width() - scrollBar - labelWidth - 2 * thumbnailMargin;
    const int width = std::min(room / thumbnailWidthStep * thumbnailWidthStep, largestThumbnailWidth);
    if (width < smallestThumbnailWidth)
        return QSize(0, 0);
    return QSize(width, width * 2 / 3);
}

// At 200 % a thumbnail has four pixels for each of the list's, or it would show blurred.
QSize FrameBrowser::thumbnailPixels() const {
    return thumbnailSize_ * frameList_.devicePixelRatioF();
}

void FrameBrowser::fitThumbnailsToColumn() {
    const QSize size = thumbnailSizeForColumn();
    if (size == thumbnailSize_)
        return;
    thumbnailSize_ = size;
    const int textHeight = frameList_.fontMetrics().height();
    rows_->setRowHeight(std::max({frameListItemHeight, textHeight, size.height() + thumbnailRowGap}));
    // Lays the rows out again at the delegate's new height.
    frameList_.setIconSize(size);
    // Made again at the new size as their rows come into view.
    for (const Thumbnailed& shown : thumbnailed_)
        frameList_.item(int(shown.row))->setIcon(QIcon());
    thumbnailed_.clear();
    thumbnailBytes_ = 0;
}

std::vector<std::uint32_t> FrameBrowser::selectedFrames() const {
    std::vector<std::uint32_t> frames;
    for (int item = 0; item < frameList_.count(); ++item) {
        if (frameList_.item(item)->isSelected())
            frames.push_back(static_cast<std::uint32_t>(item));
    }
    return frames;
}

QString FrameBrowser::label(std::uint32_t frameIndex) const {
    return frameList_.item(static_cast<int>(frameIndex))->text();
}

void FrameBrowser::markShown(std::uint32_t frameIndex) {
    const QSignalBlocker quiet(frameList_);
    frameList_.setCurrentRow(int(frameIndex), QItemSelectionModel::ClearAndSelect);
    frameList_.scrollToItem(frameList_.currentItem());
}

void FrameBrowser::step(FrameStep step, int current) {
    const int target = frameAfterStep(step, current, frameList_.count(), rowsInView());
    if (target < 0)
        return;
    frameList_.setCurrentRow(target, QItemSelectionModel::ClearAndSelect);
    frameList_.scrollToItem(frameList_.currentItem());
}

bool FrameBrowser::eventFilter(QObject* watched, QEvent* event) {
    // Up, Down and the page keys the list moves by itself; Left and Right step as they do in image viewers.
    if (watched == &frameList_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool sideways = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        const std::optional<FrameStep> step = frameStepForKey(*key);
        if (sideways && step) {
            this->step(*step, frameList_.currentRow());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

int FrameBrowser::rowsInView() const {
    if (frameList_.count() == 0)
        return 1;
    const int rowHeight = std::max(1, frameList_.visualItemRect(frameList_.item(0)).height());
    return std::max(1, frameList_.viewport()->height() / rowHeight);
}

void FrameBrowser::awaitFrame(std::uint32_t frameIndex) {
    frameAwaited_ = frameIndex;
    backgroundFrames().requestFrame(frameIndex);
}

void FrameBrowser::stopAwaiting() {
    frameAwaited_.reset();
}

void FrameBrowser::requestThumbnailsInView() {
    fitThumbnailsToColumn();
    if (frameList_.count() == 0)
        return;
    const QRect view = frameList_.viewport()->rect();
    const QModelIndex top = frameList_.indexAt(view.topLeft());
    const QModelIndex bottom = frameList_.indexAt(QPoint(0, view.bottom()));
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : frameList_.count() - 1;
    // Rows scrolled past need none any more; those in view are asked for again if they are still missing.
    backgroundFrames().dropThumbnailRequests();
    if (thumbnailSize_.isEmpty())
        return;
    for (int row = first; row <= last; ++row) {
        if (frameList_.item(row)->icon().isNull())
            backgroundFrames().requestThumbnail(std::uint32_t(row), thumbnailPixels());
    }
}

void FrameBrowser::stopComposing() {
    backgroundFrames_.reset();
    sharedFile_ = imaging::Image();
}

imaging::BackgroundFrames& FrameBrowser::backgroundFrames() {
    if (!backgroundFrames_) {
        backgroundFrames_ = std::make_unique<imaging::BackgroundFrames>(
            windowWorkers(), toFileSystemPath(path_),
            [this, load = load_](imaging::BackgroundFrames::Composed composed) {
                // From the composing worker to the browser's thread: the browser outlives the composing.
                QMetaObject::invokeMethod(
                    this, [this, load, composed = std::move(composed)] { delivered(load, composed); },
                    Qt::QueuedConnection);
            },
            limits_, std::move(sharedFile_));
        sharedFile_ = imaging::Image();
    }
    return *backgroundFrames_;
}

void FrameBrowser::delivered(std::uint64_t load, const imaging::BackgroundFrames::Composed& composed) {
    if (load != load_)
        return;
    if (composed.thumbnail) {
        thumbnailComposed(composed);
        return;
    }
    if (composed.index != frameAwaited_)
        return;
    frameAwaited_.reset();
    if (composed.image.isNull())
        emit frameNotComposed(composed.index, QString::fromStdString(composed.failure.message()));
    else
        emit frameComposed(composed.index, composed.image);
}

void FrameBrowser::thumbnailComposed(const imaging::BackgroundFrames::Composed& composed) {
    QListWidgetItem* item = frameList_.item(int(composed.index));
    // A frame that cannot be composed keeps its label alone; the preview says why when it is chosen. One made
    // for a column of another width is made again at this one's.
    if (item == nullptr || composed.image.isNull() || !item->icon().isNull() ||
        composed.bound != thumbnailPixels())
        return;
    // The first thumbnail makes every row taller; the row chosen must not slide out of view with it.
    const QListWidgetItem* current = frameList_.currentItem();
    const bool currentInView =
        current != nullptr && frameList_.viewport()->rect().intersects(frameList_.visualItemRect(current));
    QPixmap thumbnail = QPixmap::fromImage(composed.image);
    thumbnail.setDevicePixelRatio(frameList_.devicePixelRatioF());
    item->setIcon(QIcon(thumbnail));
    if (currentInView)
        frameList_.scrollToItem(current);
    thumbnailed_.push_back({composed.index, composed.image.sizeInBytes()});
    thumbnailBytes_ += composed.image.sizeInBytes();
    // Bounded however long the animation: the thumbnails made longest ago go, to be made again if needed.
    // The newest stays, so that a row in view never waits for one it will not keep.
    while (thumbnailBytes_ > thumbnailBytesKept && thumbnailed_.size() > 1) {
        frameList_.item(int(thumbnailed_.front().row))->setIcon(QIcon());
        thumbnailBytes_ -= thumbnailed_.front().bytes;
        thumbnailed_.pop_front();
    }
}

} // namespace framesmith::ui
