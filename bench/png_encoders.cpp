// Compares PNG encoders on real animation frames: this engine's encoder at several deflate levels and with its
// row-aware deflate, against libspng (zlib). Frames are read with Qt's GIF reader, so the comparison does not
// depend on the engine's decoder.
//
//   png_encoders [-n MAX_FRAMES] [-l LEVEL,LEVEL...] FILE.gif...

#include "ExactPalette.h"
#include "PngCompression.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <spng.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace framesmith::imaging;

namespace {

using Encoder = std::function<std::size_t(const Canvas&)>; // returns the PNG's size in bytes

// Decodes up to maxFrames frames into memory before any encoder runs, so that decoding time stays
// out of the measurements. A file that cannot be read gives an empty list.
std::vector<Canvas> readFrames(const QString& path, int maxFrames) {
    std::vector<Canvas> frames;
    QImageReader reader(path);
    while (int(frames.size()) < maxFrames && reader.canRead()) {
        // RGBA8888 fixes the byte order in memory as R, G, B, A with alpha not premultiplied,
        // which is the layout the encoders are handed. A failed read stays null through the
        // conversion, and the frames read before it are kept.
        const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888);
        if (image.isNull())
            break;
        Canvas canvas(image.width(), image.height());
        // Copied row by row, since a QImage finds its rows through its own stride.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(canvas.row(y), image.constScanLine(y), std::size_t(image.width()) * 4);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// Lets unique_ptr own the libspng context, so it is freed on every return path, after an encoding
// error too.
struct SpngDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Call only after the image is finalized. libspng hands the buffer over to the caller, so it is
// freed here with free(); only its length is wanted, and an error counts as 0 bytes.
std::size_t spngFinish(spng_ctx* context) {
    std::size_t length = 0;
    int error = 0;
    std::free(spng_get_png_buffer(context, &length, &error));
    return error == 0 ? length : 0;
}

// Sets up what both libspng variants share: output to memory, zlib level, row filters and an 8-bit
// header without interlacing. An indexed image still needs its palette set before encoding.
std::unique_ptr<spng_ctx, SpngDeleter> spngEncoder(const Canvas& canvas, std::uint8_t colourType, int level,
                                                   int filters) {
    std::unique_ptr<spng_ctx, SpngDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, level);
    spng_set_option(context.get(), SPNG_FILTER_CHOICE, filters);
    spng_ihdr header{std::uint32_t(canvas.width), std::uint32_t(canvas.height), 8, colourType, 0, 0, 0};
    spng_set_ihdr(context.get(), &header);
    return context;
}

// libspng given the palette this engine's encoder finds, as 8-bit rows: zlib against libdeflate on like input.
std::size_t spngIndexed(const Canvas& canvas, int level) {
    // The palette search runs inside the timed call, so its cost is part of the row's time. A
    // frame without such a palette adds 0 bytes to the total.
    const auto indexed = findExactPalette(canvas);
    if (!indexed)
        return 0;
    auto context = spngEncoder(canvas, SPNG_COLOR_TYPE_INDEXED, level, SPNG_FILTER_CHOICE_NONE);
    spng_plte palette{};
    spng_trns transparency{};
    palette.n_entries = std::uint32_t(indexed->palette.size());
    for (std::size_t i = 0; i < indexed->palette.size(); ++i) {
        std::uint8_t rgba[4];
        std::memcpy(rgba, &indexed->palette[i], 4);
        palette.entries[i] = {rgba[0], rgba[1], rgba[2], 0};
        transparency.type3_alpha[i] = rgba[3];
    }
    // tRNS holds alpha for the first entries only, and PNG takes the rest as opaque, so this
    // relies on the translucent colours coming first. With 3 translucent entries of 200, 3 alpha
    // bytes are written.
    transparency.n_type3_entries = std::uint32_t(indexed->translucentEntries);
    spng_set_plte(context.get(), &palette);
    if (indexed->translucentEntries > 0)
        spng_set_trns(context.get(), &transparency);
    // SPNG_FMT_PNG means the data is already in the header's format, here one index byte per
    // pixel.
    const int error = spng_encode_image(context.get(), indexed->indices.data(), indexed->indices.size(),
                                        SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    return error == 0 ? spngFinish(context.get()) : 0;
}

// libspng as a plain call would use it: the RGBA canvas, adaptive filters.
std::size_t spngRgba(const Canvas& canvas, int level) {
    auto context = spngEncoder(canvas, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, level, SPNG_FILTER_CHOICE_ALL);
    const int error = spng_encode_image(context.get(), canvas.rgba.data(), canvas.byteCount(), SPNG_FMT_PNG,
                                        SPNG_ENCODE_FINALIZE);
    return error == 0 ? spngFinish(context.get()) : 0;
}

// Runs the encoder over all frames one after another and prints one row; 3 frames in 12 ms show as
// 4.00 ms/frame. frames must not be empty, since the average divides by its size.
void measure(const char* name, const std::vector<Canvas>& frames, const Encoder& encoder) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    for (const Canvas& frame : frames)
        bytes += encoder(frame);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("  %-34s %9.1f ms %7.2f ms/frame %11zu bytes\n", name, elapsed.count(),
                elapsed.count() / double(frames.size()), bytes);
}

void compare(const std::vector<Canvas>& frames, const std::vector<int>& levels) {
    for (int level : levels) {
        const std::string name = "framesmith libdeflate level " + std::to_string(level);
        measure(name.c_str(), frames, [level](const Canvas& c) {
            return encodePng(c, PngCompression{level, level}).value().size();
        });
    }
    // Truecolour frames keep libdeflate at their default level here.
    measure("framesmith row-aware", frames, [](const Canvas& c) {
        PngCompression rowAware;
        rowAware.rowAwarePalette = true;
        return encodePng(c, rowAware).value().size();
    });
    measure("libspng zlib 6, same palette, 8-bit", frames, [](const Canvas& c) { return spngIndexed(c, 6); });
    measure("libspng zlib 9, same palette, 8-bit", frames, [](const Canvas& c) { return spngIndexed(c, 9); });
    measure("libspng zlib 6, RGBA, all filters", frames, [](const Canvas& c) { return spngRgba(c, 6); });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList files = application.arguments().mid(1);
    // Stands for no limit unless -n is given.
    int maxFrames = 1 << 30;
    std::vector<int> levels{1, 3, 6, 9, 12};
    // Options are taken in pairs from the front, before the first file; a lone "-n" with nothing
    // after it is treated as a file name.
    while (files.size() >= 2 && (files[0] == "-n" || files[0] == "-l")) {
        if (files[0] == "-n")
            maxFrames = files[1].toInt();
        else
            levels.clear();
        // For -n the list is empty and the loop does nothing. For -l the given levels replace the
        // defaults: "1,6" leaves just 1 and 6.
        for (const QString& level : files[0] == "-l" ? files[1].split(',') : QStringList{})
            levels.push_back(level.toInt());
        files = files.mid(2);
    }
    for (const QString& file : files) {
        const std::vector<Canvas> frames = readFrames(file, maxFrames);
        std::printf("%s: %zu frames\n", qPrintable(file), frames.size());
        if (!frames.empty())
            compare(frames, levels);
    }
    return 0;
}
