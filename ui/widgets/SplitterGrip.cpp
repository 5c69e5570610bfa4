/*
 * Lets the mouse shift the border between two items of a box layout by rewriting their stretch
 * factors. A drag calls moveEdge, the layout then resizes the edge widget, and the event filter
 * sees that and puts the strip back over the border. The strip thus never positions itself from
 * the mouse. The layout and edge widget are held by reference and must outlive its use of them.
 */
#include "SplitterGrip.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace framesmith::ui {

namespace {

// Half the strip on each side of the edge: wide enough to hit, narrow enough to leave the lists their rows.
constexpr int gripHalfWidth = 3;

} // namespace

SplitterGrip::SplitterGrip(QBoxLayout& layout, int first, int second, QWidget& edgeWidget, QWidget& overlay)
    : QWidget(&overlay), layout_(layout), first_(first), second_(second), edgeWidget_(edgeWidget) {
    setCursor(vertical() ? Qt::SplitVCursor : Qt::SplitHCursor);
    // Transparent: the pixels under it are the neighbours' own.
    setAttribute(Qt::WA_NoSystemBackground);
    edgeWidget_.installEventFilter(this);
    followEdge();
}

bool SplitterGrip::vertical() const {
    return layout_.direction() == QBoxLayout::TopToBottom || layout_.direction() == QBoxLayout::BottomToTop;
}

int SplitterGrip::extent(int index) const {
    const QRect place = layout_.itemAt(index)->geometry();
    return vertical() ? place.height() : place.width();
}

int SplitterGrip::minimumExtent(int index) const {
    const QSize minimum = layout_.itemAt(index)->minimumSize();
    return vertical() ? minimum.height() : minimum.width();
}

void SplitterGrip::moveEdge(int delta) {
    const int together = extent(first_) + extent(second_);
    // With extents 200 and 300, minimums 50 and 100 and a delta of 250, 450 is cut to 400. The
    // inner max keeps the upper bound from falling below the lower one, which std::clamp requires,
    // when the room is less than both minimums.
    const int firstExtent = std::clamp(extent(first_) + delta, minimumExtent(first_),
                                       std::max(minimumExtent(first_), together - minimumExtent(second_)));
    layout_.setStretch(first_, firstExtent);
    layout_.setStretch(second_, together - firstExtent);
}

bool SplitterGrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &edgeWidget_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        followEdge();
    return QWidget::eventFilter(watched, event);
}

void SplitterGrip::followEdge() {
    const QWidget* overlay = parentWidget();
    const QRect edge(edgeWidget_.mapTo(overlay, QPoint(0, 0)), edgeWidget_.size());
    // QRect::bottom() is the last row inside, so for rows 0 to 99 the strip covers 97 to 102.
    if (vertical())
        setGeometry(edge.left(), edge.bottom() + 1 - gripHalfWidth, edge.width(), 2 * gripHalfWidth);
    else
        setGeometry(edge.right() + 1 - gripHalfWidth, edge.top(), 2 * gripHalfWidth, edge.height());
    raise();
}

void SplitterGrip::mousePressEvent(QMouseEvent* event) {
    dragFrom_ = event->globalPosition().toPoint();
    event->accept();
}

void SplitterGrip::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint now = event->globalPosition().toPoint();
    moveEdge(vertical() ? now.y() - dragFrom_.y() : now.x() - dragFrom_.x());
    // Each move is measured from the one before, in global coordinates because the strip itself
    // moves during the drag.
    dragFrom_ = now;
}

} // namespace framesmith::ui
