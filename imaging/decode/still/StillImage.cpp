#include "StillImage.h"

#include "LibraryMessageCapture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace framesmith::imaging {

StillImage::StillImage(Canvas picture, std::vector<std::string> warnings)
    : picture_(std::move(picture)), warnings_(std::move(warnings)) {}

namespace {

// Qt's readers allocate the picture in their own format, up to 8 bytes a pixel (16-bit channels), and refuse
// any larger allocation than the reader's limit: set so that every picture within our pixel limit passes.
int allocationLimitMegabytes(const DecodeLimits& limits) {
    const std::uint64_t bytes = limits.maxCanvasPixels * 8;
    return int(std::min<std::uint64_t>((bytes + (1u << 20) - 1) >> 20, INT32_MAX));
}

bool tooLarge(const QSize& size, const DecodeLimits& limits) {
    return size.isValid() &&
           std::uint64_t(size.width()) * std::uint64_t(size.height()) > limits.maxCanvasPixels;
}

// A reader's message in this program's words. libpng says "CHUNK: CRC error" of a damaged chunk it passes
// over; a damaged acTL is why an animated PNG reached this reader at all, shown as its first image.
std::string inOurWords(std::string_view message) {
    constexpr std::string_view pngWarning = "libpng warning: ";
    constexpr std::string_view crcError = ": CRC error";
    if (!message.starts_with(pngWarning))
        return "the image reader says: " + std::string(message);
    message.remove_prefix(pngWarning.size());
    if (message == "acTL: CRC error")
        return "acTL has a bad CRC: the animation is dropped, and its first image is shown alone";
    if (message.ends_with(crcError))
        return std::string(message.substr(0, message.size() - crcError.size())) +
               " has a bad CRC and was passed over";
    return "the PNG reader says: " + std::string(message);
}

std::vector<std::string> inOurWords(const std::vector<std::string>& messages) {
    std::vector<std::string> worded;
    for (const std::string& message : messages)
        worded.push_back(inOurWords(message));
    return worded;
}

} // namespace

Result<std::unique_ptr<AnimationDecoder>> StillImage::decode(std::span<const std::uint8_t> bytes,
                                                             const DecodeLimits& limits) {
    const LibraryMessageCapture readerMessages;
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMegabytes(limits));
    const QSize size = reader.size();
    if (!reader.canRead())
        return Failure{ImagingError::NotDecodable, {}, "Qt: " + reader.errorString().toStdString()};
    if (tooLarge(size, limits))
        return Failure{ImagingError::TooLarge, {}};
    const QImage read = reader.read();
    if (read.isNull())
        return Failure{ImagingError::NotDecodable, reader.errorString().toStdString()};
    if (tooLarge(read.size(), limits))
        return Failure{ImagingError::TooLarge, {}};
    // A null image from a conversion that had the picture to convert means only that its copy found no
    // memory.
    const QImage image = read.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        return Failure{ImagingError::OutOfMemory, {}};
    Canvas picture(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.row(y), image.constScanLine(y), std::size_t(image.width()) * 4);
    return std::unique_ptr<AnimationDecoder>(
        new StillImage(std::move(picture), inOurWords(readerMessages.messages())));
}

const Canvas& StillImage::composeFrame() {
    nextIndex_ = 1;
    return picture_;
}

void StillImage::resumeFrom(std::uint32_t index, const Canvas&) {
    nextIndex_ = index;
}

} // namespace framesmith::imaging
