/*
 * Paints one frame over a checkerboard, fitted to the widget or at a fixed zoom, with a readout
 * box on top and a placeholder text while there is no frame. An unset zoom_ means fitted. The
 * frame's position comes from placement plus the clamped pan, and painting and the readout both
 * take it from framePlace. Setters store state and ask for a repaint; a change of frame, zoom or
 * widget size also drops the cached shrunken pixmap. Requests to step frames and dropped files are
 * only signalled, for the owner to act on.
 */
#include "FramePreview.h"

#include "GifDropList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

// The steps of image viewers: thirds and halves between the powers of two, so each step looks alike.
constexpr std::array zoomSteps{1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2,
                               2.0 / 3,  1.0,      1.5,     2.0,     3.0,     4.0,     6.0,
                               8.0,      12.0,     16.0,    24.0,    32.0};
// Slack for comparing scales, so that a scale which differs from a step only by rounding counts as
// that step and zooming moves on to the next.
constexpr double sameScale = 1e-6;
constexpr int checkerSquare = 8;
constexpr int readoutMargin = 6;
constexpr int readoutPadding = 4;

// The tile is 16 by 16 pixels, two dark squares on one diagonal and the lighter fill on the other,
// so it repeats without a seam.
QPixmap makeCheckerboard() {
    QPixmap tile(2 * checkerSquare, 2 * checkerSquare);
    tile.fill(QColor(0x99, 0x99, 0x99));
    QPainter painter(&tile);
    const QColor dark(0x66, 0x66, 0x66);
    painter.fillRect(0, 0, checkerSquare, checkerSquare, dark);
    painter.fillRect(checkerSquare, checkerSquare, checkerSquare, checkerSquare, dark);
    return tile;
}

} // namespace

FramePreview::FramePreview(QWidget* parent) : QWidget(parent), checkerboard_(makeCheckerboard()) {
    setAcceptDrops(true);
    // Not in the designer's tab order; a click gives it the keys that step frames.
    setFocusPolicy(Qt::ClickFocus);
}

void FramePreview::showFrame(const QImage& frame) {
    frame_ = frame;
    // The cache must go even when the new frame has the same size, because scaledFrame compares
    // sizes only and would show the old picture. Zoom and pan stay, so stepping through frames
    // keeps the view.
    scaled_ = QPixmap();
    update();
}

QRect FramePreview::placement(QSize frameSize, const QRect& area, std::optional<double> zoom) {
    if (frameSize.isEmpty() || area.isEmpty())
        return {};
    // Without a zoom the frame is shrunk to fit but never enlarged. A 400 by 300 frame in a 200 by
    // 200 area gets min(1, 0.5, 0.667) = 0.5, so it is drawn 200 by 150, 25 pixels below the top.
    double scale = 1.0;
    if (zoom)
        scale = *zoom;
    else
        scale = std::min(
            {1.0, double(area.width()) / frameSize.width(), double(area.height()) / frameSize.height()});
    // Never rounded down to nothing: a sliver of a frame still shows that there is one.
    const int width = std::max(1, int(std::lround(frameSize.width() * scale)));
    const int height = std::max(1, int(std::lround(frameSize.height() * scale)));
    return QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width,
                 height);
}

double FramePreview::scale() const {
    if (zoom_)
        return *zoom_;
    // The fitted scale is read back from the placed width, which was rounded to whole pixels. With
    // no frame or no area the result is 1.0, which also avoids dividing by a zero width.
    const QRect placed = placement(frame_.size(), rect(), std::nullopt);
    return placed.isEmpty() ? 1.0 : double(placed.width()) / frame_.width();
}

void FramePreview::zoomIn() {
    const double now = scale();
    // Takes the first step above the current scale, so a fitted 0.4 goes to 0.5. At or beyond the
    // largest step nothing happens.
    const auto* step = std::find_if(zoomSteps.begin(), zoomSteps.end(),
                                    [now](double step) { return step > now + sameScale; });
    if (step != zoomSteps.end())
        setZoom(*step);
}

void FramePreview::zoomOut() {
    const double now = scale();
    // Searching backwards finds the largest step below the current scale: from 0.4 that is one
    // third.
    const auto step = std::find_if(zoomSteps.rbegin(), zoomSteps.rend(),
                                   [now](double step) { return step < now - sameScale; });
    if (step != zoomSteps.rend())
        setZoom(*step);
}

void FramePreview::fitToPanel() {
    setZoom(std::nullopt);
}

void FramePreview::showActualSize() {
    setZoom(1.0);
}

void FramePreview::setZoom(std::optional<double> zoom) {
    zoom_ = zoom;
    // A pan belongs to the zoom it was made at, so every change of zoom starts centred again.
    pan_ = QPoint();
    scaled_ = QPixmap();
    update();
}

QRect FramePreview::framePlace() const {
    // The pan is clamped when used and not when the widget is resized, so pan_ itself may lie
    // outside the present limits.
    return placement(frame_.size(), rect(), zoom_).translated(clampedPan(pan_));
}

// As far as the frame's overhang on each side reaches: a frame that fits stays centred.
QPoint FramePreview::clampedPan(QPoint pan) const {
    const QRect centred = placement(frame_.size(), rect(), zoom_);
    // Rounded up because centring leaves the odd pixel on the far side. A 301 pixel frame in a 200
    // pixel widget starts at -50 and overhangs by 51 on the right; a limit of 51 lets the last
    // column be reached.
    const int across = std::max(0, (centred.width() - width() + 1) / 2);
    const int down = std::max(0, (centred.height() - height() + 1) / 2);
    return QPoint(std::clamp(pan.x(), -across, across), std::clamp(pan.y(), -down, down));
}

void FramePreview::mousePressEvent(QMouseEvent* event) {
    // Keeps the pointer position less the pan, so a move gets the new pan by subtraction: pressed
    // at 100 with a pan of 20 stores 80, and moving to 110 gives 30. Starting from the clamped pan
    // makes the frame follow at once, with no excess to drag back first.
    dragFrom_ = event->position().toPoint() - clampedPan(pan_);
    QWidget::mousePressEvent(event);
}

void FramePreview::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pan = clampedPan(event->position().toPoint() - dragFrom_);
    // Compared with the pan as shown, so dragging on against an edge causes no repaints.
    if (pan != clampedPan(pan_)) {
        pan_ = pan;
        update();
    }
}

// The reference is to the cached pixmap itself, which the next call with another size replaces.
const QPixmap& FramePreview::scaledFrame(QSize size) {
    if (scaled_.size() != size)
        scaled_ = QPixmap::fromImage(frame_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return scaled_;
}

void FramePreview::setReadout(const QString& readout) {
    readout_ = readout;
    update();
}

QString FramePreview::readout() const {
    if (readout_.isEmpty() || !zoom_)
        return readout_;
    // Only a chosen zoom is named, in whole per cent: 1.5 adds 150% and one third adds 33%. A
    // fitted frame shows the plain readout.
    return readout_ + QStringLiteral(" \u00B7 %1%").arg(std::lround(*zoom_ * 100));
}

void FramePreview::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect target = framePlace();
    // A repaint that misses the frame skips the costly part. The readout comes after the frame
    // because it may have to lie on top of it.
    if (!target.isEmpty() && event->region().intersects(target))
        paintFrame(painter, target);
    paintReadout(painter);
    paintPlaceholder(painter);
}

void FramePreview::setPlaceholder(const QString& placeholder) {
    if (placeholder == placeholder_)
        return;
    placeholder_ = placeholder;
    update();
}

void FramePreview::paintPlaceholder(QPainter& painter) {
    if (!frame_.isNull() || placeholder_.isEmpty())
        return;
    painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
}

QRect FramePreview::readoutPlacement(QSize boxSize, const QRect& area, const QRect& frame) {
    const QRect inside =
        area.marginsRemoved(QMargins(readoutMargin, readoutMargin, readoutMargin, readoutMargin));
    // The order is the preference: bottom left, bottom right, top left, top right. min_element
    // returns the first of equals, so the box sits bottom left unless another corner covers less
    // of the frame. The added 1 is there because QRect's right and bottom are the last pixels
    // inside.
    const std::array corners{
        QRect(QPoint(inside.left(), inside.bottom() + 1 - boxSize.height()), boxSize),
        QRect(QPoint(inside.right() + 1 - boxSize.width(), inside.bottom() + 1 - boxSize.height()), boxSize),
        QRect(inside.topLeft(), boxSize),
        QRect(QPoint(inside.right() + 1 - boxSize.width(), inside.top()), boxSize),
    };
    const auto covered = [&frame](const QRect& place) {
        const QRect overlap = place.intersected(frame);
        // Rectangles that do not meet have an empty intersection and count as 0. The product is
        // taken in 64 bits so that it cannot overflow int.
        return qint64(overlap.width()) * overlap.height();
    };
    return *std::min_element(corners.begin(), corners.end(),
                             [&covered](const QRect& a, const QRect& b) { return covered(a) < covered(b); });
}

void FramePreview::paintReadout(QPainter& painter) {
    const QString line = readout();
    if (line.isEmpty())
        return;
    // A dark box a little in from a corner: it reads over any frame, and the frame's own edges and corners
    // stay in sight. A preview too narrow for the whole line shows its start.
    const QRect frame = framePlace();
    // Shortens the text to fit a box of at most the given width, padding included, and returns
    // what is left of it together with the box's place.
    const auto placed = [this, &frame](const QString& text, int widest) {
        const QFontMetrics metrics = fontMetrics();
        const QString shown = metrics.elidedText(text, Qt::ElideRight, widest - 2 * readoutPadding);
        const QSize box(std::min(widest, metrics.horizontalAdvance(shown) + 2 * readoutPadding),
                        metrics.height() + readoutPadding);
        return std::pair(shown, readoutPlacement(box, rect(), frame));
    };
    auto [shown, place] = placed(line, std::max(0, width() - 2 * readoutMargin));
    if (place.intersects(frame)) {
        // Beside a small frame rather than over it, shortened to the room left of or right of it, as long as
        // the frame's number reads whole: the rest of the line, or the number alone.
        const int beside = std::max(frame.left(), width() - 1 - frame.right()) - 2 * readoutMargin;
        // The part before the first separator, or the whole line when it has none.
        const QString number = line.section(QStringLiteral(" \u00B7 "), 0, 0);
        auto [besideText, besidePlace] = placed(line, beside);
        if (!besideText.startsWith(number))
            std::tie(besideText, besidePlace) = placed(number, beside);
        // Checked again because even the number alone may have been cut, or its box may still
        // touch the frame. In that case the first box stays, over the frame.
        if (besideText.startsWith(number) && !besidePlace.intersects(frame)) {
            shown = besideText;
            place = besidePlace;
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x10, 0x0e, 0x0a, 0xe0));
    painter.drawRoundedRect(place, 3, 3);
    painter.setPen(QColor(0xef, 0xe6, 0xd2));
    painter.drawText(place, Qt::AlignCenter, shown);
}

void FramePreview::paintFrame(QPainter& painter, const QRect& target) {
    // Ties the pattern to the frame's corner, so the squares move along with the frame when it is
    // panned.
    painter.setBrushOrigin(target.topLeft());
    painter.fillRect(target, QBrush(checkerboard_));
    // At its own size the frame is drawn directly, with no scaling and no second copy in the
    // cache.
    if (target.size() == frame_.size()) {
        painter.drawImage(target.topLeft(), frame_);
    } else if (target.width() < frame_.width()) {
        // Shrunk once per size, smoothly, so that fine lines do not break up into stairs.
        painter.drawPixmap(target.topLeft(), scaledFrame(target.size()));
    } else {
        // Enlarged pixel for pixel without smoothing, and only where the paint reaches: a frame zoomed far in
        // would be too large to scale whole.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, frame_);
    }
}

void FramePreview::resizeEvent(QResizeEvent* event) {
    scaled_ = QPixmap();
    QWidget::resizeEvent(event);
}

void FramePreview::wheelEvent(QWheelEvent* event) {
    // Frame stepping has first claim on the wheel. Of what remains, only Ctrl with a vertical turn
    // zooms; other events are ignored so that a parent widget may take them.
    if (const std::optional<framesmith::ui::FrameStep> step = framesmith::ui::frameStepForWheel(*event)) {
        event->accept();
        emit frameStepRequested(*step);
        return;
    }
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    if (event->angleDelta().y() > 0)
        zoomIn();
    else
        zoomOut();
    event->accept();
}

void FramePreview::keyPressEvent(QKeyEvent* event) {
    const std::optional<framesmith::ui::FrameStep> step = framesmith::ui::frameStepForKey(*event);
    if (!step) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    emit frameStepRequested(*step);
}

void FramePreview::dragEnterEvent(QDragEnterEvent* event) {
    // Refusing here makes the cursor show that nothing can be dropped when the drag holds no GIF
    // files.
    if (GifDropList::gifFilesIn(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FramePreview::dropEvent(QDropEvent* event) {
    // The list is read afresh from the drop's own data, as nothing is kept from the drag's entry.
    const QStringList paths = GifDropList::gifFilesIn(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit gifFilesDropped(paths);
}
