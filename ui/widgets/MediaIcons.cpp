/*
 * Draws the player symbols as filled vector shapes and packs them into an icon. mediaIcon has each
 * size painted afresh from the same path, rather than scaling one bitmap.
 */
#include "MediaIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace framesmith::ui {

namespace {

// Drawn on a grid of 16 and scaled for each size, so that they stay sharp on any screen.
QPainterPath symbolPath(MediaSymbol symbol) {
    QPainterPath path;
    const auto triangle = [&path](QPointF a, QPointF b, QPointF c) {
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
    };
    switch (symbol) {
    case MediaSymbol::Play:
        triangle({4, 2}, {14, 8}, {4, 14});
        break;
    case MediaSymbol::Pause:
        path.addRect(3, 2, 4, 12);
        path.addRect(9, 2, 4, 12);
        break;
    case MediaSymbol::PreviousFrame:
        path.addRect(2, 3, 2, 10);
        triangle({14, 3}, {5, 8}, {14, 13});
        break;
    case MediaSymbol::NextFrame:
        path.addRect(12, 3, 2, 10);
        triangle({2, 3}, {11, 8}, {2, 13});
        break;
    }
    return path;
}

QPixmap drawn(MediaSymbol symbol, const QColor& colour, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels, so it is cleared before the symbol is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 24 the factor is 1.5, so the tip of Play at x 14 lands at 21.
    painter.scale(size / 16.0, size / 16.0);
    painter.fillPath(symbolPath(symbol), colour);
    return pixmap;
}

} // namespace

QIcon mediaIcon(MediaSymbol symbol, const QColor& colour) {
    QIcon icon;
    // QIcon picks among these and may shrink a pixmap but does not enlarge one, so 48 is the
    // largest symbol drawn.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(drawn(symbol, colour, size));
    return icon;
}

} // namespace framesmith::ui
