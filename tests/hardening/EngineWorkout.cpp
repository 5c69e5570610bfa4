/*
 * Decodes the same bytes twice, by random access through Image and in file order through
 * FrameStream, and reports the first disagreement as text. The bytes also seed a number generator:
 * its first draw picks the cache budget, later ones pick frames and drawing sizes. The streamed
 * pass leaves one hash a frame, the reference for the frames selected afterwards. A draw added or
 * moved shifts the choices after it, so a kept input would then replay differently.
 */
#include "EngineWorkout.h"

#include "FrameStream.h"
#include "Image.h"
#include "ImageEncoders.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace framesmith::testing {

namespace {

using namespace framesmith::imaging;

// Turns the input into choices, so that the fuzzer's mutations steer the order of selection too.
class Choices {
  public:
    Choices(const std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            state_ = (state_ ^ data[i]) * 0x100000001b3ull;
    }
    // The state steps even when bound is 0, so such a call still moves later choices on. The low
    // bits of this kind of generator repeat quickly (the lowest merely alternates), so the result
    // comes from the top 31.
    std::uint32_t below(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return bound == 0 ? 0 : std::uint32_t((state_ >> 33) % bound);
    }

  private:
    std::uint64_t state_ = 0xcbf29ce484222325ull;
};

// Width and height are mixed in because a 2 x 8 and a 4 x 4 canvas can hold the same 64 bytes.
// std::hash promises equal results only within one run of the program, so these values must not be
// stored for a later run.
std::uint64_t fingerprint(const Canvas& canvas) {
    const std::string_view pixels(reinterpret_cast<const char*>(canvas.rgba.data()), canvas.rgba.size());
    return std::hash<std::string_view>{}(pixels) ^ (std::uint64_t(canvas.width) << 32) ^
           std::uint64_t(canvas.height);
}

// Small enough that one input takes milliseconds, while the budget for kept canvases ranges from nothing to
// plenty, so that every way random access plans its memory is taken.
DecodeLimits limitsFor(Choices& choices) {
    DecodeLimits limits;
    limits.maxCanvasPixels = std::uint64_t(1) << 18;
    limits.maxFrameCount = 1u << 12;
    // At four bytes a pixel the largest canvas allowed takes 1 MiB: the last budget has room for
    // four of them, the one before it for none.
    constexpr std::size_t budgets[] = {0, std::size_t(1) << 12, std::size_t(1) << 16, std::size_t(1) << 22};
    limits.maxCachedBytes = budgets[choices.below(4)];
    return limits;
}

std::vector<std::uint64_t> streamedFingerprints(const std::vector<std::uint8_t>& bytes,
                                                const DecodeLimits& limits) {
    std::vector<std::uint64_t> fingerprints;
    Result<FrameStream> stream = FrameStream::openBytes(bytes, limits);
    if (!stream)
        return fingerprints;
    while (const Canvas* frame = stream->next())
        fingerprints.push_back(fingerprint(*frame));
    return fingerprints;
}

// Fully transparent pixels may lose their colour in the PNG; nothing else may change.
bool samePixels(const Canvas& frame, const QImage& readBack) {
    // A PNG that Qt cannot read arrives as a null image, 0 x 0, and fails here for a frame with
    // pixels.
    if (readBack.width() != frame.width || readBack.height() != frame.height)
        return false;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* expected = frame.row(y);
        const std::uint8_t* actual = readBack.constScanLine(y);
        for (int x = 0; x < 4 * frame.width; x += 4) {
            const bool invisible = expected[x + 3] == 0 && actual[x + 3] == 0;
            if (!invisible && std::memcmp(expected + x, actual + x, 4) != 0)
                return false;
        }
    }
    return true;
}

std::string checkSavedPng(const Image& image, const std::filesystem::path& scratchFolder) {
    const std::filesystem::path path = scratchFolder / "frame.png";
    const Status saved = image.save(path, &pngEncoder());
    const Canvas& frame = *image.activeFrame();
    // Returning before the read also keeps a frame.png left by an earlier input from being
    // compared.
    if (!saved)
        return frame.byteCount() == 0 ? std::string()
                                      : "a frame with pixels could not be saved: " + saved.message();
    const QImage readBack =
        QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGBA8888);
    return samePixels(frame, readBack) ? std::string() : "the saved PNG differs from the frame";
}

std::string selectDrawAndSave(Image& image, const std::vector<std::uint64_t>& streamed, Choices& choices,
                              const std::filesystem::path& scratchFolder) {
    const std::uint32_t frames = image.frameCount(frameDimensionTime);
    QImage view(48, 32, QImage::Format_ARGB32_Premultiplied);
    // Declared after view so that it is destroyed first: a painter must not outlive the image it
    // paints on.
    QPainter painter(&view);
    const std::uint32_t selections = 1 + choices.below(8);
    for (std::uint32_t step = 0; step < selections; ++step) {
        const std::uint32_t index = choices.below(frames + 1); // one past the end must be refused
        const Status selected = image.selectActiveFrame(frameDimensionTime, index);
        if (selected.ok() != (index < frames))
            return "selecting frame " + std::to_string(index) + " of " + std::to_string(frames) +
                   " gave the wrong outcome";
        // A refused index equals frames, one past the end of streamed.
        if (!selected)
            continue;
        if (fingerprint(*image.activeFrame()) != streamed[index])
            return "frame " + std::to_string(index) + " by random access differs from the streamed one";
        image.draw(painter, QRect(0, 0, 1 + int(choices.below(48)), 1 + int(choices.below(32))));
    }
    return checkSavedPng(image, scratchFolder);
}

} // namespace

std::string workOutEngine(const std::uint8_t* data, std::size_t size,
                          const std::filesystem::path& scratchFolder) {
    Choices choices(data, size);
    const DecodeLimits limits = limitsFor(choices);
    const std::vector<std::uint8_t> bytes(data, data + size);
    Image image = Image::loadBytes(bytes, limits);
    const std::vector<std::uint64_t> streamed = streamedFingerprints(bytes, limits);
    if (!image.hasImage()) {
        if (!streamed.empty())
            return "no image, yet the stream gave frames";
        return image.loadFailure().error == ImagingError::None ? "no image, and no reason given" : "";
    }
    // Equal counts are what let selectDrawAndSave index streamed by frame number.
    if (image.frameCount(frameDimensionTime) == 0 || image.frameCount(frameDimensionTime) != streamed.size())
        return "random access counts " + std::to_string(image.frameCount(frameDimensionTime)) +
               " frames, the stream " + std::to_string(streamed.size());
    return selectDrawAndSave(image, streamed, choices, scratchFolder);
}

} // namespace framesmith::testing
