#include "Corpus.h"
#include "Inflaters.h"
#include "PngCompression.h"
#include "PngWriter.h"
#include "RowDeflate.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

using namespace framesmith::imaging;
using framesmith::testing::libdeflateInflated;
using framesmith::testing::zlibInflated;

Q_DECLARE_METATYPE(framesmith::imaging::Canvas)
Q_DECLARE_METATYPE(framesmith::imaging::PngCompression)

namespace {

using PixelMaker = std::function<std::uint32_t(int x, int y)>; // 0xAARRGGBB

Canvas makeCanvas(int width, int height, const PixelMaker& pixelAt) {
    Canvas canvas(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = pixelAt(x, y);
            std::uint8_t* pixel = canvas.row(y) + x * 4;
            pixel[0] = std::uint8_t(argb >> 16);
            pixel[1] = std::uint8_t(argb >> 8);
            pixel[2] = std::uint8_t(argb);
            pixel[3] = std::uint8_t(argb >> 24);
        }
    }
    return canvas;
}

// An RGB value per entry, different for every entry below 65536: red and green spell the entry out.
std::uint32_t distinctRgb(int entry) {
    return std::uint32_t(entry & 0xff) << 16 | std::uint32_t((entry >> 8) & 0xff) << 8 |
           std::uint32_t((entry * 91) & 0xff);
}

std::uint32_t distinctColour(int entry) {
    return 0xff000000u | distinctRgb(entry);
}

Canvas cyclingColours(int width, int height, int colourCount) {
    return makeCanvas(width, height,
                      [=](int x, int y) { return distinctColour((x + y * width) % colourCount); });
}

QImage decodedIndependently(const std::vector<std::uint8_t>& png) {
    QByteArray bytes(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read();
    if (image.isNull())
        qWarning() << "PNG not readable:" << reader.errorString();
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Pixel equality with canvas, where fully transparent pixels only need to stay fully transparent.
bool sameAsCanvas(const QImage& image, const Canvas& canvas) {
    if (image.width() != canvas.width || image.height() != canvas.height)
        return false;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const std::uint8_t* expected = canvas.row(y) + x * 4;
            const std::uint8_t* actual = image.constScanLine(y) + x * 4;
            const bool bothInvisible = expected[3] == 0 && actual[3] == 0;
            if (!bothInvisible && std::memcmp(expected, actual, 4) != 0) {
                qWarning("pixel (%d, %d) differs", x, y);
                return false;
            }
        }
    }
    return true;
}

// The data length of the first chunk of type, or -1 without one.
int chunkLength(const std::vector<std::uint8_t>& png, const char* type) {
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
                                     std::uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(png.data() + at + 4, type, 4) == 0)
            return int(length);
        at += 12 + length;
    }
    return -1;
}

// The data of every chunk of type, one after another, as a reader joins IDAT chunks.
std::vector<std::uint8_t> chunkData(const std::vector<std::uint8_t>& png, const char* type) {
    std::vector<std::uint8_t> data;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
                                     std::uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (at + 12 + length > png.size())
            break;
        if (std::memcmp(png.data() + at + 4, type, 4) == 0)
            data.insert(data.end(), png.begin() + std::ptrdiff_t(at + 8),
                        png.begin() + std::ptrdiff_t(at + 8 + length));
        at += 12 + length;
    }
    return data;
}

// The PNG of canvas; a test that gets a failure instead ends there.
std::vector<std::uint8_t> pngOf(const Canvas& canvas, const PngCompression& compression = {}) {
    return encodePng(canvas, compression).value();
}

PngCompression rowAwareCompression() {
    PngCompression compression;
    compression.rowAwarePalette = true;
    return compression;
}

} // namespace

class PngWriterTest : public QObject {
    Q_OBJECT

  private slots:
    void roundTripIsExact_data() {
        QTest::addColumn<Canvas>("canvas");
        QTest::addColumn<int>("colourType"); // 3 palette, 2 RGB, 6 RGBA
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<int>("transparencyEntries"); // tRNS length, -1 for none

        QTest::newRow("1x1") << cyclingColours(1, 1, 1) << 3 << 1 << -1;
        // Opaque white is all ones, as a "no colour yet" marker is likely to be; 24 pixels, so every one of
        // them lies in a block of four that the flat-area shortcut could take without any lookup.
        QTest::newRow("flat opaque white")
            << makeCanvas(8, 3, [](int, int) { return 0xffffffffu; }) << 3 << 1 << -1;
        // Runs of every length from 1 to 40, across row ends and up to the last pixel: the shortcut takes a
        // run sixteen pixels, then two at a time, and the lookup the odd one left.
        QTest::newRow("runs of every length") << makeCanvas(45, 21, [](int x, int y) {
            int pixel = x + y * 45;
            int run = 0;
            for (; pixel >= run % 40 + 1; ++run)
                pixel -= run % 40 + 1;
            return distinctColour(run % 5);
        }) << 3 << 4 << -1;
        QTest::newRow("2 colours, width 9: packed bits cross a byte")
            << cyclingColours(9, 5, 2) << 3 << 1 << -1;
        QTest::newRow("4 colours, width 3") << cyclingColours(3, 4, 4) << 3 << 2 << -1;
        QTest::newRow("16 colours, width 7") << cyclingColours(7, 6, 16) << 3 << 4 << -1;
        QTest::newRow("17 colours") << cyclingColours(20, 20, 17) << 3 << 8 << -1;
        QTest::newRow("256 colours") << cyclingColours(64, 64, 256) << 3 << 8 << -1;
        QTest::newRow("257 colours, opaque") << cyclingColours(64, 64, 257) << 2 << 8 << -1;
        QTest::newRow("257 colours, translucent") << makeCanvas(40, 40, [](int x, int y) {
            return std::uint32_t(x * 6) << 24 | distinctRgb(x + y * 40);
        }) << 6 << 8 << -1;
        // The translucent colours appear after opaque ones; tRNS must still cover only them.
        QTest::newRow("translucent entries last in the image") << makeCanvas(30, 10, [](int x, int) {
            return x < 20 ? distinctColour(x) : std::uint32_t(x * 8) << 24 | 0x123456;
        }) << 3 << 8 << 10;
        // Transparent pixels of 300 different RGB values all fit in one entry.
        QTest::newRow("transparent pixels of many colours") << makeCanvas(30, 10, [](int x, int y) {
            return x == 0 ? 0xff00ff00u : std::uint32_t(x * 10 + y);
        }) << 3 << 1 << 1;
    }

    void roundTripIsExact() {
        QFETCH(Canvas, canvas);
        QFETCH(int, colourType);
        QFETCH(int, bitDepth);
        QFETCH(int, transparencyEntries);
        const std::vector<std::uint8_t> png = pngOf(canvas);
        QVERIFY(png.size() > 33);
        QCOMPARE(int(png[24]), bitDepth);
        QCOMPARE(int(png[25]), colourType);
        QCOMPARE(chunkLength(png, "tRNS"), transparencyEntries);
        QVERIFY(sameAsCanvas(decodedIndependently(png), canvas));
    }

    // Frames of real animations, decoded here by Qt's own GIF reader, must come back pixel for pixel.
    void realFramesRoundTrip_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("muybridge") << "real/muybridge.gif";
        QTest::newRow("sky") << "real/moon_impact.gif";
        QTest::newRow("transparency") << "real/alpha_gif_a.gif";
        QTest::newRow("wide strip") << "real/sample_big.gif";
    }

    void realFramesRoundTrip() {
        FRAMESMITH_REQUIRE_CORPUS();
        QFETCH(QString, file);
        QImageReader reader(framesmith::testing::corpusPath(file));
        for (int frame = 0; frame < 3 && reader.canRead(); ++frame) {
            const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888);
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            Canvas canvas(image.width(), image.height());
            for (int y = 0; y < image.height(); ++y)
                std::memcpy(canvas.row(y), image.constScanLine(y), std::size_t(image.width()) * 4);
            QVERIFY(sameAsCanvas(decodedIndependently(pngOf(canvas)), canvas));
        }
    }

    // Truecolour rows go behind Paeth's filter where a trial band compresses smaller so (smooth pictures, as
    // from videos), else unfiltered (noise, dithering); filtered rows go to the run compressor where it packs
    // the band no larger than libdeflate's quick level. Widths of one and two pixels put the left neighbour
    // outside the row or right at its start.
    void truecolourRowsFilteredWherePredictionPays_data() {
        QTest::addColumn<Canvas>("canvas");
        QTest::addColumn<int>("colourType");
        QTest::addColumn<int>("filterType");
        QTest::addColumn<bool>("runs");
        const auto smooth = [](std::uint32_t alpha) {
            return [=](int x, int y) {
                return alpha << 24 | std::uint32_t(x * 3 + y) % 256 << 16 |
                       std::uint32_t(x + 2 * y) % 256 << 8 | std::uint32_t(x * y / 16) % 256;
            };
        };
        std::mt19937 random(3);
        // Flat areas under a gradient, as in a frame of a video: Paeth's filter leaves runs.
        const auto shadedBlocks = [](std::uint32_t alpha) {
            return [=](int x, int y) {
                return alpha << 24 | (std::uint32_t((x / 30 + y / 20) % 4) * 0x302010u +
                                      std::uint32_t(x + y / 3) * 0x010101u);
            };
        };
        QTest::newRow("shaded blocks, opaque") << makeCanvas(200, 150, shadedBlocks(0xff)) << 2 << 4 << true;
        // A slope across the rows leaves each pixel a difference from the one before that no run covers:
        // libdeflate finds those repeats a pixel back.
        QTest::newRow("shaded blocks, translucent")
            << makeCanvas(200, 150, shadedBlocks(0x90)) << 6 << 4 << false;
        QTest::newRow("smooth, opaque") << makeCanvas(120, 90, smooth(0xff)) << 2 << 4 << false;
        QTest::newRow("smooth, translucent") << makeCanvas(120, 90, smooth(0x80)) << 6 << 4 << false;
        QTest::newRow("smooth, 1 wide") << makeCanvas(1, 600, [](int, int y) {
            return 0xff000000u | std::uint32_t(y % 256) << 16 | std::uint32_t(y / 2 % 256) << 8 |
                   std::uint32_t(y / 4);
        }) << 2 << 4 << false;
        QTest::newRow("smooth, 2 wide, translucent") << makeCanvas(2, 300, smooth(0x40)) << 6 << 4 << false;
        QTest::newRow("noise") << makeCanvas(120, 90, [&](int, int) {
            return 0xff000000u | (random() & 0xffffff);
        }) << 2 << 0 << false;
    }

    void truecolourRowsFilteredWherePredictionPays() {
        QFETCH(Canvas, canvas);
        QFETCH(int, colourType);
        QFETCH(int, filterType);
        QFETCH(bool, runs);
        const std::vector<std::uint8_t> png = pngOf(canvas);
        QCOMPARE(int(png[25]), colourType);
        QVERIFY(sameAsCanvas(decodedIndependently(png), canvas));
        const std::size_t rowStride = 1 + std::size_t(canvas.width) * (colourType == 2 ? 3 : 4);
        const auto rows = zlibInflated(chunkData(png, "IDAT"), rowStride * std::size_t(canvas.height));
        QVERIFY(rows);
        for (std::size_t at = 0; at < rows->size(); at += rowStride)
            QCOMPARE(int((*rows)[at]), filterType);
        // Compressing the rows again as runs gives the very IDAT where the run compressor wrote it.
        std::vector<std::uint8_t> asRuns(compressedRowsBound(rows->size()));
        asRuns.resize(compressRuns(*rows, asRuns));
        QCOMPARE(asRuns == chunkData(png, "IDAT"), runs);
    }

    // The first frame of an animation decides how the others are compressed: by the row-aware compressor
    // where it saves at least 1.5 % on the quick level, else at the slower palette level only where that
    // saves at least 5 %. The PNG kept for that frame is the smallest of those tried.
    void firstFrameChoosesCompression_data() {
        QTest::addColumn<Canvas>("frame");
        QTest::addColumn<int>("framesToWrite");
        QTest::addColumn<int>("paletteLevel");
        QTest::addColumn<bool>("rowAware");
        QTest::addColumn<bool>("othersTried");

        const PngCompression defaults;
        // Blocky bars, where the slower level finds far longer matches (a third smaller here).
        const Canvas bars = makeCanvas(320, 200, [](int x, int y) {
            return 0xff000000u + std::uint32_t(((x / 13) ^ (y / 7)) & 7) * 0x202020u +
                   std::uint32_t(x * y % 3);
        });
        // Wide bars cut by a slanting edge, as in a test card: each row repeats the one above but near the
        // edge.
        const Canvas testCard = makeCanvas(640, 120, [](int x, int y) {
            return x < 2 * y + 100 ? 0xff000000u + std::uint32_t(x / 80) * 0x1f1f1fu : 0xff0000ffu;
        });
        // Noise in 16 greys, which no deflate level compresses better than another.
        std::mt19937 random(1);
        const Canvas noise =
            makeCanvas(200, 150, [&](int, int) { return 0xff000000u + (random() % 16) * 0x111111u; });
        QTest::newRow("slower level pays") << bars << 100 << defaults.paletteLevel << false << true;
        QTest::newRow("row-aware pays") << testCard << 100 << defaults.paletteLevel << true << true;
        QTest::newRow("neither pays") << noise << 100 << quickPaletteLevel << false << true;
        QTest::newRow("too few frames to choose") << noise << 7 << defaults.paletteLevel << false << false;
        QTest::newRow("too few pixels to choose")
            << makeCanvas(63, 64, [](int x, int) { return 0xff000000u + std::uint32_t(x & 1); }) << 100
            << defaults.paletteLevel << false << false;
        QTest::newRow("too many colours to choose")
            << cyclingColours(64, 64, 257) << 100 << defaults.paletteLevel << false << false;
    }

    void firstFrameChoosesCompression() {
        QFETCH(Canvas, frame);
        QFETCH(int, framesToWrite);
        QFETCH(int, paletteLevel);
        QFETCH(bool, rowAware);
        QFETCH(bool, othersTried);
        const ProbedPng probed = encodeFirstFrame(frame, std::size_t(framesToWrite));
        QCOMPARE(probed.compression.paletteLevel, paletteLevel);
        QCOMPARE(probed.compression.rowAwarePalette, rowAware);
        QCOMPARE(probed.compression.truecolourLevel, PngCompression{}.truecolourLevel);
        QVERIFY(sameAsCanvas(decodedIndependently(probed.png), frame));
        const PngCompression defaults;
        const std::size_t defaultSize = pngOf(frame, defaults).size();
        const std::size_t quickSize = pngOf(frame, {quickPaletteLevel, 6, false}).size();
        const std::size_t rowAwareSize = pngOf(frame, {defaults.paletteLevel, 6, true}).size();
        // The default level is not tried where the row-aware compressor pays.
        const std::size_t smallestTried =
            rowAware ? std::min(quickSize, rowAwareSize) : std::min({quickSize, rowAwareSize, defaultSize});
        QCOMPARE(probed.png.size(), othersTried ? smallestTried : defaultSize);
    }

    // Palette rows packed at 1, 2 and 4 bits go through the row-aware compressor when asked for, rows as
    // short as two bytes included, and whole frames past its 32 KiB window. Qt's PNG reader must give back
    // every pixel, zlib and libdeflate the same scanlines; that those scanlines compress again to the very
    // IDAT shows the row-aware compressor wrote it, and was given the packed row length.
    void rowAwarePackedRowsRoundTrip_data() {
        QTest::addColumn<Canvas>("canvas");
        QTest::addColumn<int>("bitDepth");
        const auto dithered = [](int colourCount) {
            return
                [=](int x, int y) { return distinctColour(((x ^ y) & 3 ? x * y / 7 : x + y) % colourCount); };
        };
        // Bars cut by a slanting edge, as in a test card: rows repeat the row above but near the edge.
        const auto testCard = [](int colourCount, int barWidth) {
            return [=](int x, int y) {
                return distinctColour(x < 2 * y + 100 ? x / barWidth % colourCount : colourCount - 1);
            };
        };
        QTest::newRow("2 colours, 1 wide") << makeCanvas(1, 500, dithered(2)) << 1;
        QTest::newRow("2 colours, 13 wide: 3 bits left over a row") << makeCanvas(13, 300, dithered(2)) << 1;
        QTest::newRow("2 colours, past the window") << makeCanvas(1000, 300, testCard(2, 90)) << 1;
        QTest::newRow("4 colours, 7 wide: a pixel left over a row") << makeCanvas(7, 2000, dithered(4)) << 2;
        QTest::newRow("4 colours, past the window") << makeCanvas(640, 220, dithered(4)) << 2;
        QTest::newRow("16 colours, 5 wide: a pixel left over a row")
            << makeCanvas(5, 3000, dithered(16)) << 4;
        QTest::newRow("16 colours, past the window") << makeCanvas(640, 120, testCard(16, 40)) << 4;
    }

    void rowAwarePackedRowsRoundTrip() {
        QFETCH(Canvas, canvas);
        QFETCH(int, bitDepth);
        const std::vector<std::uint8_t> png = pngOf(canvas, rowAwareCompression());
        QVERIFY(png.size() > 33);
        QCOMPARE(int(png[24]), bitDepth);
        QCOMPARE(int(png[25]), 3);
        QVERIFY(sameAsCanvas(decodedIndependently(png), canvas));

        const std::size_t rowStride = 1 + (std::size_t(canvas.width) * std::size_t(bitDepth) + 7) / 8;
        const std::size_t rowsSize = rowStride * std::size_t(canvas.height);
        const std::vector<std::uint8_t> idat = chunkData(png, "IDAT");
        const auto byZlib = zlibInflated(idat, rowsSize);
        QVERIFY(byZlib);
        QCOMPARE(byZlib->size(), rowsSize);
        QCOMPARE(libdeflateInflated(idat, rowsSize), byZlib);
        std::vector<std::uint8_t> again(compressedRowsBound(rowsSize));
        again.resize(compressRows(*byZlib, rowStride, again));
        QCOMPARE(again, idat);
    }

    // The main window and the command line promise the same files: a frame's PNG must not depend on what the
    // thread encoded before it, whose buffers and tables it reuses, so it is as on a thread that encoded
    // nothing yet.
    void sameFrameSameBytesWhateverCameBefore_data() {
        QTest::addColumn<Canvas>("frame");
        QTest::addColumn<PngCompression>("compression");
        const Canvas twoColours =
            makeCanvas(13, 300, [](int x, int y) { return distinctColour((x ^ y) & 1); });
        const Canvas manyColours =
            makeCanvas(97, 120, [](int x, int y) { return distinctColour(x * y % 200); });
        QTest::newRow("row-aware, 1-bit rows") << twoColours << rowAwareCompression();
        QTest::newRow("row-aware, 8-bit rows") << manyColours << rowAwareCompression();
        QTest::newRow("default level, 1-bit rows") << twoColours << PngCompression{};
    }

    void sameFrameSameBytesWhateverCameBefore() {
        QFETCH(Canvas, frame);
        QFETCH(PngCompression, compression);
        std::vector<std::uint8_t> alone;
        std::thread([&] { alone = pngOf(frame, compression); }).join();
        QVERIFY(!alone.empty());

        // Wider rows of other bytes, and a truecolour frame, leave the buffers full of something else.
        std::mt19937 random(2);
        pngOf(makeCanvas(300, 200, [&](int, int) { return distinctColour(int(random() % 256)); }),
              compression);
        pngOf(makeCanvas(100, 100, [](int x, int y) { return distinctColour(x * 100 + y); }), compression);
        QCOMPARE(pngOf(frame, compression), alone);
    }

    // PNG holds no image without pixels: the encoder says so rather than giving bytes a reader refuses.
    void emptyCanvasIsRefused() {
        const Result<std::vector<std::uint8_t>> png = encodePng(Canvas{});
        QVERIFY(!png);
        QCOMPARE(png.failure().error, ImagingError::NoImage);
    }
};

QTEST_GUILESS_MAIN(PngWriterTest)
#include "tst_PngWriter.moc"
