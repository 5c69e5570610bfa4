#include "CanvasImage.h"

#include <cstring>

namespace framesmith::imaging {

namespace {

// A view of the canvas's pixels, valid only while the canvas is left alone.
QImage viewOf(const Canvas& canvas) {
    return QImage(canvas.rgba.data(), canvas.width, canvas.height, qsizetype(canvas.width) * 4,
                  QImage::Format_RGBA8888);
}

} // namespace

// Held in canvas storage: a frame shown is as big as a canvas, and its copy is made again for every frame
// shown, from storage reused rather than fresh.
QImage copyToImage(const Canvas& canvas) {
    if (canvas.width <= 0 || canvas.height <= 0)
        return {};
    struct Storage {
        void* bytes;
        std::size_t size;
    };
    auto* storage = new Storage{allocateCanvasBytes(canvas.byteCount()), canvas.byteCount()};
    std::memcpy(storage->bytes, canvas.rgba.data(), storage->size);
    return QImage(
        static_cast<uchar*>(storage->bytes), canvas.width, canvas.height, qsizetype(canvas.width) * 4,
        QImage::Format_RGBA8888,
        [](void* held) {
            auto* kept = static_cast<Storage*>(held);
            freeCanvasBytes(kept->bytes, kept->size);
            delete kept;
        },
        storage);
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
