#include "CanvasImage.h"

#include <new>

namespace framesmith::imaging {

namespace {

// A view of the canvas's pixels, valid only while the canvas is left alone.
QImage viewOf(const Canvas& canvas) {
    return QImage(canvas.rgba.data(), canvas.width, canvas.height, qsizetype(canvas.width) * 4,
                  QImage::Format_RGBA8888);
}

} // namespace

// Held in canvas storage, in huge pages where there are any: a frame shown is as big as a canvas, and copying
// the first frame of a 1080p file into fresh small pages took 7 to 10 ms before it was on screen.
QImage copyToImage(const Canvas& canvas) {
    if (canvas.width <= 0 || canvas.height <= 0)
        return {};
    Canvas* copy = nullptr;
    try {
        copy = new Canvas(canvas);
    } catch (const std::bad_alloc&) { // an edge of the out-of-memory policy (OutOfMemory.h)
        return {};                    // as QImage::copy() gives when memory runs out
    }
    return QImage(
        copy->rgba.data(), copy->width, copy->height, qsizetype(copy->width) * 4, QImage::Format_RGBA8888,
        [](void* held) { delete static_cast<Canvas*>(held); }, copy);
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
