/*
 * Turns GIF descriptions held in memory into files through giflib's encoder, and builds a
 * ready-made description of solid frames. Writing follows the order of the format: version, screen
 * and global table, optional loop extension, then for each frame its control extension, image
 * descriptor and rows. The first step that fails ends the write, and the public function turns
 * that into one warning and false.
 */
#include "GifFixture.h"

#include <QFile>
#include <QtGlobal>

#include <gif_lib.h>

#include <algorithm>
#include <memory>

namespace framesmith::testing {

namespace {

// Closes the file on the early returns of writeGif, where the result no longer matters. The
// successful path releases the handle first, so that it is closed once and the result can be
// checked.
struct GifWriterCloser {
    void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
using GifWriter = std::unique_ptr<GifFileType, GifWriterCloser>;

struct ColorMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColorMap = std::unique_ptr<ColorMapObject, ColorMapDeleter>;

// giflib only takes power-of-two table sizes; unused entries stay black.
ColorMap makeColorMap(const std::vector<std::uint32_t>& palette) {
    // A null map tells giflib that there is no table, which is how a frame falls back to the
    // global one.
    if (palette.empty())
        return nullptr;
    // Doubles from 2 until the palette fits: 1 entry gives 2, 5 entries give 8.
    int size = 2;
    while (size < int(palette.size()))
        size *= 2;
    std::vector<GifColorType> colours(std::size_t(size), GifColorType{0, 0, 0});
    for (std::size_t index = 0; index < palette.size(); ++index) {
        // The narrowing casts keep the low eight bits: 0x123456 becomes 0x12, 0x34 and 0x56.
        colours[index].Red = GifByteType(palette[index] >> 16);
        colours[index].Green = GifByteType(palette[index] >> 8);
        colours[index].Blue = GifByteType(palette[index]);
    }
    return ColorMap(GifMakeMapObject(size, colours.data()));
}

bool putControlExtension(GifFileType* gif, const FixtureFrame& frame) {
    GraphicsControlBlock control{};
    control.DisposalMode = frame.disposal;
    control.UserInputFlag = false;
    control.DelayTime = frame.delayCentiseconds;
    // The default of -1 equals giflib's NO_TRANSPARENT_COLOR, so such a frame leaves the
    // transparency flag clear.
    control.TransparentColor = frame.transparentIndex;
    GifByteType bytes[4];
    EGifGCBToExtension(&control, bytes);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, bytes) == GIF_OK;
}

// Interlaced rows go out in the four passes of the format; giflib's encoder writes lines as given.
std::vector<int> rowOrder(int height, bool interlaced) {
    std::vector<int> order;
    if (!interlaced) {
        for (int row = 0; row < height; ++row)
            order.push_back(row);
        return order;
    }
    // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int row = starts[pass]; row < height; row += steps[pass])
            order.push_back(row);
    return order;
}

bool putFrame(GifFileType* gif, const FixtureFrame& frame) {
    if (!putControlExtension(gif, frame))
        return false;
    ColorMap local = makeColorMap(frame.localPalette);
    // giflib forgets, without freeing it, the previous frame's local table when a frame comes without one.
    if (!local && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    if (EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                         local.get()) != GIF_OK)
        return false;
    // Must match exactly, because the loop below reads frame.width indices for each row without
    // further checks.
    if (frame.indices.size() != std::size_t(frame.width) * std::size_t(frame.height))
        return false;
    // EGifPutLine takes a writable buffer, so rows are copied and the fixture's own indices stay
    // untouched.
    std::vector<GifPixelType> line(std::size_t(std::max(frame.width, 1)));
    for (int row : rowOrder(frame.height, frame.interlaced)) {
        const auto* source = frame.indices.data() + std::size_t(row) * std::size_t(frame.width);
        std::copy(source, source + frame.width, line.begin());
        if (EGifPutLine(gif, line.data(), frame.width) != GIF_OK)
            return false;
    }
    return true;
}

bool putLoopCount(GifFileType* gif, int loopCount) {
    static const char identifier[] = "NETSCAPE2.0";
    // The count is stored low byte first after the sub-block number 1: 300 becomes 1, 0x2c, 0x01.
    // Two bytes hold 0 to 65535, and by convention 0 loops forever.
    const unsigned char count[] = {1, std::uint8_t(loopCount & 0xff), std::uint8_t(loopCount >> 8)};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, identifier) == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, count) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool writeGif(const FixtureGif& fixture, const QString& path, std::optional<int> loopCount) {
    int error = 0;
    // Passing false lets giflib overwrite a file already at path.
    GifWriter gif(EGifOpenFileName(QFile::encodeName(path).constData(), false, &error));
    if (!gif)
        return false;
    // Has to come before the screen descriptor, since that call writes the header with the version
    // in it.
    EGifSetGifVersion(gif.get(), true);
    ColorMap global = makeColorMap(fixture.globalPalette);
    const int colourResolution = 8;
    if (EGifPutScreenDesc(gif.get(), fixture.width, fixture.height, colourResolution, 0, global.get()) !=
        GIF_OK)
        return false;
    if (loopCount && !putLoopCount(gif.get(), *loopCount))
        return false;
    for (const FixtureFrame& frame : fixture.frames)
        if (!putFrame(gif.get(), frame))
            return false;
    // Closing writes the trailer; its result decides whether the file is complete.
    return EGifCloseFile(gif.release(), &error) == GIF_OK;
}

} // namespace

bool writeFixtureGif(const FixtureGif& gif, const QString& path, std::optional<int> loopCount) {
    if (writeGif(gif, path, loopCount))
        return true;
    qWarning("giflib refused to write the fixture %s", qPrintable(path));
    return false;
}

std::uint32_t fixturePaletteColour(int index) {
    // Spread the indices over all three channels so neighbouring indices are easy to tell apart.
    const std::uint32_t value = std::uint32_t(index & 0xff);
    // Index 2 gives red 2, green 74 and blue 253, that is 0x024afd. Red alone already keeps the
    // 256 colours distinct.
    return (value << 16) | (((value * 37u) & 0xffu) << 8) | ((255u - value) & 0xffu);
}

FixtureGif solidFramesGif(int width, int height, int frameCount) {
    FixtureGif gif;
    gif.width = width;
    gif.height = height;
    for (int index = 0; index < 256; ++index)
        gif.globalPalette.push_back(fixturePaletteColour(index));
    // A negative count would turn into a huge size here; clamped to 0, it simply yields no frames.
    gif.frames.reserve(std::size_t(std::max(frameCount, 0)));
    for (int k = 0; k < frameCount; ++k) {
        FixtureFrame frame;
        frame.width = width;
        frame.height = height;
        frame.indices.assign(std::size_t(width) * std::size_t(height), std::uint8_t(k % 256));
        // Needs a width and height of at least 1. With a width of 24, frame 25 is filled with
        // index 25 and has index 26 at column 1.
        frame.indices[std::size_t(k % width)] = std::uint8_t((k + 1) % 256);
        gif.frames.push_back(std::move(frame));
    }
    return gif;
}

} // namespace framesmith::testing
