#pragma once

#include <QPoint>
#include <QWidget>

class QBoxLayout;

namespace framesmith::ui {

// A splitter between two neighbours of a box layout that takes no room of its own: an invisible strip over
// their shared edge that the mouse drags. The designer's layout keeps every pixel, and dragging shares the
// two neighbours' room anew through their stretch factors, so a larger window keeps the chosen proportion.
class SplitterGrip : public QWidget {
    Q_OBJECT

  public:
    // Shares the room of the stretching items first and second of layout, with only fixed items between
    // them; the strip lies on the far edge of first's widget, edgeWidget, wherever the layout puts it, and on
    // overlay, an ancestor of both.
    SplitterGrip(QBoxLayout& layout, int first, int second, QWidget& edgeWidget, QWidget& overlay);

    // Moves the edge by delta pixels, as a drag does, keeping each side at least its minimum.
    void moveEdge(int delta);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    bool vertical() const;
    int extent(int index) const;
    int minimumExtent(int index) const;
    void followEdge();

    QBoxLayout& layout_;
    const int first_;
    const int second_;
    QWidget& edgeWidget_;
    QPoint dragFrom_;
};

} // namespace framesmith::ui
