/*
 * Decodes a picture through Qt into one canvas and serves it through the AnimationDecoder
 * interface as a single frame. All decoding happens in decode(); composing afterwards only hands
 * out the stored canvas.
 */
#include "StillImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>

namespace framesmith::imaging {

StillImage::StillImage(Canvas picture) : picture_(std::move(picture)) {}

Result<std::unique_ptr<AnimationDecoder>> StillImage::decode(std::span<const std::uint8_t> bytes,
                                                             const DecodeLimits& limits) {
    // fromRawData doesn't copy, so bytes must stay alive while reader is in use; the pixels are
    // copied out before returning.
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead())
        return Failure{ImagingError::NotDecodable, {}};
    // The announced size is checked before the pixels are decoded. It can be invalid when the
    // format doesn't tell it, hence the second check on the decoded image.
    if (size.isValid() && std::uint64_t(size.width()) * std::uint64_t(size.height()) > limits.maxCanvasPixels)
        return Failure{ImagingError::TooLarge, {}};
    // Converting a null image gives a null image, so one check afterwards covers a failed read
    // too.
    const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        return Failure{ImagingError::NotDecodable, reader.errorString().toStdString()};
    if (std::uint64_t(image.width()) * std::uint64_t(image.height()) > limits.maxCanvasPixels)
        return Failure{ImagingError::TooLarge, {}};
    Canvas picture(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.row(y), image.constScanLine(y), std::size_t(image.width()) * 4);
    return std::unique_ptr<AnimationDecoder>(new StillImage(std::move(picture)));
}

const Canvas& StillImage::composeNext() {
    nextIndex_ = 1;
    return picture_;
}

// The canvas passed in isn't needed, as the picture doesn't build on an earlier frame.
void StillImage::resumeAt(std::uint32_t index, const Canvas&) {
    nextIndex_ = index;
}

} // namespace framesmith::imaging
