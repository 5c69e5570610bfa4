#pragma once

#include "FrameStep.h"

#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <optional>

// The preview of one frame: fitted into the widget keeping its proportions and never enlarged unless the user
// zooms, transparent pixels over a checkerboard, and GIF files dropped on it handed on. Once clicked it has
// the keyboard, and its keys and the plain wheel step through the frames as in image viewers.
class FramePreview : public QWidget {
    Q_OBJECT

  public:
    explicit FramePreview(QWidget* parent = nullptr);

    // Shows frame until the next one; a null image empties the preview. The zoom the user chose stays, and so
    // does where they dragged it.
    void showFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }

    // Where a frame of frameSize goes in area: centred, at zoom times its size, or without a zoom as large as
    // fits keeping its proportions but never larger than its own size. Halves of odd margins are truncated.
    static QRect placement(QSize frameSize, const QRect& area, std::optional<double> zoom);
    // Where a readout box of boxSize goes in area beside a frame placed at frame: in the corner of area that
    // covers least of the frame, the lower left one where several cover as little, each a margin in from
    // the edges.
    static QRect readoutPlacement(QSize boxSize, const QRect& area, const QRect& frame);
    // The scale the frame is drawn at now.
    double scale() const;
    // The zoom the user chose, none while the frame is fitted.
    std::optional<double> zoom() const { return zoom_; }

    // The line shown in a corner of the preview, "Frame 12 / 300 · 40 ms · 1920x1080", the lower left one
    // unless another keeps it off a small frame; the zoom is added while the frame is not fitted. Empty shows
    // none.
    void setReadout(const QString& readout);
    QString readout() const;
    // What the preview says in its middle while it has no frame to show; empty says nothing.
    void setPlaceholder(const QString& placeholder);
    const QString& placeholder() const { return placeholder_; }

    void zoomIn();
    void zoomOut();
    void fitToPanel();
    void showActualSize();

  signals:
    // Local GIF files dropped on the preview, in the order the file manager gave them.
    void gifFilesDropped(const QStringList& paths);
    void frameStepRequested(framesmith::ui::FrameStep step);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Dragging moves a frame zoomed past the widget's edges.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void setZoom(std::optional<double> zoom);
    QRect framePlace() const;
    QPoint clampedPan(QPoint pan) const;
    const QPixmap& scaledFrame(QSize size);
    void paintFrame(QPainter& painter, const QRect& target);
    void paintReadout(QPainter& painter);
    void paintPlaceholder(QPainter& painter);

    QImage frame_;
    std::optional<double> zoom_;
    QPoint pan_; // how far the user dragged the frame from the centre
    QPoint dragFrom_;
    QPixmap scaled_; // frame_ at the size last drawn, so repaints do not scale it again
    QPixmap checkerboard_;
    QString readout_;
    QString placeholder_;
};
