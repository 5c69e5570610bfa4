// Feeds arbitrary bytes through what the windows do with a file: load, count the frames, select them in an
// order the input decides, draw the active frame and save it as PNG. Besides the sanitizers, two properties
// are checked on every input: a frame reached by random access equals the same frame streamed in file order,
// and the saved PNG reads back (with Qt's decoder) as the frame that was saved.

#include "FrameStream.h"
#include "Image.h"
#include "ImageEncoders.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace framesmith::imaging;

std::filesystem::path scratchFolder;

[[noreturn]] void fail(const char* what, std::uint32_t frame) {
    std::fprintf(stderr, "framesmith_fuzz_image: %s (frame %u)\n", what, unsigned(frame));
    std::abort();
}

// Splits the input's own bytes into choices, so that the fuzzer's mutations steer the order of selection too.
class Choices {
  public:
    Choices(const std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            state_ = (state_ ^ data[i]) * 0x100000001b3ull;
    }
    std::uint32_t below(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return bound == 0 ? 0 : std::uint32_t((state_ >> 33) % bound);
    }

  private:
    std::uint64_t state_ = 0xcbf29ce484222325ull;
};

std::uint64_t fingerprint(const Canvas& canvas) {
    const std::string_view pixels(reinterpret_cast<const char*>(canvas.rgba.data()), canvas.rgba.size());
    return std::hash<std::string_view>{}(pixels) ^ (std::uint64_t(canvas.width) << 32) ^
           std::uint64_t(canvas.height);
}

// Small enough that one input stays in milliseconds, while the budget for kept canvases varies from nothing
// to plenty, so every way random access plans its memory is taken.
DecodeLimits limitsFor(Choices& choices) {
    DecodeLimits limits;
    limits.maxCanvasPixels = std::uint64_t(1) << 18;
    limits.maxFrameCount = 1u << 12;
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

void checkSavedPng(const Image& image) {
    const std::filesystem::path path = scratchFolder / "frame.png";
    const Status saved = image.save(path, pngEncoderClsid);
    const Canvas& frame = *image.activeFrame();
    if (!saved) {
        if (frame.byteCount() != 0)
            fail("a frame with pixels could not be saved", image.activeFrameIndex());
        return;
    }
    const QImage readBack =
        QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGBA8888);
    if (readBack.width() != frame.width || readBack.height() != frame.height)
        fail("saved PNG has another size", image.activeFrameIndex());
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* expected = frame.row(y);
        const std::uint8_t* actual = readBack.constScanLine(y);
        for (int x = 0; x < 4 * frame.width; x += 4) {
            const bool invisible = expected[x + 3] == 0 && actual[x + 3] == 0;
            if (!invisible && std::memcmp(expected + x, actual + x, 4) != 0)
                fail("saved PNG differs from the frame", image.activeFrameIndex());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratchFolder = std::filesystem::temp_directory_path() / ("framesmith-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratchFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices choices(data, size);
    const DecodeLimits limits = limitsFor(choices);
    const std::vector<std::uint8_t> bytes(data, data + size);
    Image image = Image::loadBytes(bytes, limits);
    const std::vector<std::uint64_t> streamed = streamedFingerprints(bytes, limits);
    const std::uint32_t frames = image.frameCount(frameDimensionTime);
    if (!image.hasImage()) {
        if (!streamed.empty() || image.loadFailure().error == ImagingError::None)
            fail("no image, yet the stream gave frames or no reason was given", 0);
        return 0;
    }
    if (frames == 0 || frames != streamed.size())
        fail("random access and stream count frames differently", frames);
    QImage view(48, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&view);
    const std::uint32_t selections = 1 + choices.below(8);
    for (std::uint32_t step = 0; step < selections; ++step) {
        const std::uint32_t index = choices.below(frames + 1); // one past the end must be refused
        const Status selected = image.selectActiveFrame(frameDimensionTime, index);
        if (selected.ok() != (index < frames))
            fail("selection of an index gave the wrong outcome", index);
        if (!selected)
            continue;
        if (fingerprint(*image.activeFrame()) != streamed[index])
            fail("random access frame differs from the streamed one", index);
        image.draw(painter, QRect(0, 0, 1 + int(choices.below(48)), 1 + int(choices.below(32))));
    }
    checkSavedPng(image);
    return 0;
}
