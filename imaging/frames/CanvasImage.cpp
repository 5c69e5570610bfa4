#include "CanvasImage.h"

namespace framesmith::imaging {

namespace {

// A view of the canvas's pixels, valid only while the canvas is left alone.
QImage viewOf(const Canvas& canvas) {
    return QImage(canvas.rgba.data(), canvas.width, canvas.height, qsizetype(canvas.width) * 4,
                  QImage::Format_RGBA8888);
}

} // namespace

QImage copyToImage(const Canvas& canvas) {
    if (canvas.width <= 0 || canvas.height <= 0)
        return {};
    return viewOf(canvas).copy();
}

QImage thumbnail(const Canvas& canvas, QSize bound) {
    if (canvas.width <= 0 || canvas.height <= 0 || bound.isEmpty())
        return {};
    const QImage whole = viewOf(canvas);
    if (canvas.width <= bound.width() && canvas.height <= bound.height())
        return whole.copy();
    return whole.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace framesmith::imaging
