// Animated PNG: frames from packaged encoders compared with the frames they were made from, every colour type
// against Qt's reading of the default image, the dispose and blend operations, and damaged files.
#include "ApngFixture.h"
#include "FrameChecks.h"
#include "FrameStream.h"
#include "Image.h"
#include "MemoryBudget.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <random>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

// Five 40 x 30 frames with transparency, half-transparent pixels and a part that moves, so that encoders
// reach for smaller rectangles, blending and disposal.
std::vector<QImage> knownFrames() {
    // The moving square is 8 x 8 and starts at x = 4 + 6k: columns 4 to 11 in frame 0, 28 to 35 in
    // frame 4. Neighbouring frames' squares overlap by two columns, so each step both uncovers and
    // covers pixels.
    std::vector<QImage> frames;
    for (int k = 0; k < 5; ++k) {
        // A fresh image per frame, filled first: setPixelColor below touches only some pixels, and
        // a new QImage holds uninitialised data.
        QImage frame(40, 30, QImage::Format_RGBA8888);
        frame.fill(Qt::transparent);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // The band in rows 20 to 29 is the same in every frame, so an encoder may leave it
                // out of later rectangles. Its red wraps past 255: x = 26 gives 260 % 256 = 4.
                if (y >= 20)
                    frame.setPixelColor(x, y, QColor(10 * x % 256, 40, 200, 128));
                else if (x >= 4 + 6 * k && x < 12 + 6 * k && y >= 4 && y < 12)
                    frame.setPixelColor(x, y, QColor(255, 40 * k, 7 * x % 256));
                else if (k % 2 == 1 && x < 3 && y < 3)
                    frame.setPixelColor(x, y, QColor(0, 255, 0));
            }
        frames.push_back(frame);
    }
    return frames;
}

// Values are unpacked, one sample per element, and masked to bitDepth bits: depth 2 keeps 0 to 3.
// A given seed yields the same sequence on each call, which lets a test build its reference a
// second time instead of storing it. bitDepth must stay below 32, the width of the shifted value.
std::vector<unsigned> randomSamples(std::size_t count, int bitDepth, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<unsigned> samples(count);
    for (unsigned& sample : samples)
        sample = generator() & ((1u << bitDepth) - 1);
    return samples;
}

// The rows carry no filter bytes, just packed samples from top to bottom. Fields not set here keep
// the defaults of ApngFixtureFrame; tests change the operations and delay afterwards through
// frames.back().
ApngFixtureFrame frameOf(int left, int top, int width, int height, std::vector<std::uint8_t> rows) {
    ApngFixtureFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.rows = std::move(rows);
    return frame;
}

// RGBA pixels, 0xRRGGBBAA, as 8-bit rows.
std::vector<std::uint8_t> rgbaRows(const std::vector<std::uint32_t>& pixels) {
    // Shifting from 24 down to 0 fixes the byte order whatever the machine's own: 0xff000080
    // becomes ff 00 00 80.
    std::vector<std::uint8_t> rows;
    for (std::uint32_t pixel : pixels)
        for (int shift = 24; shift >= 0; shift -= 8)
            rows.push_back(std::uint8_t(pixel >> shift));
    return rows;
}

// Pixels are listed row by row, so column 1 of row 2 in a picture 4 wide is element 9. The list
// needs at least width * height entries.
QImage imageOfPixels(int width, int height, const std::vector<std::uint32_t>& pixels) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = pixels[std::size_t(y * width + x)];
            image.setPixelColor(x, y,
                                QColor(pixel >> 24, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff));
        }
    return image;
}

// Three 16 x 16 frames of noise, each over the whole canvas: noise does not compress, so a file cut in the
// middle of a frame's data ends in the middle of its rows.
ApngFixture noiseFrames() {
    // The seeds 1, 2 and 3 make the frames differ from each other yet come out the same on every
    // call. The damage tests rely on that: the data function and the test function each build
    // their own copy.
    ApngFixture apng;
    apng.width = 16;
    apng.height = 16;
    for (unsigned k = 0; k < 3; ++k) {
        const std::vector<unsigned> samples = randomSamples(16 * 16 * 4, 8, k + 1);
        std::vector<std::uint8_t> rows(samples.begin(), samples.end());
        // Every fourth byte is an alpha. Opaque pixels make each frame hide the one before it
        // completely, so any row left over from an earlier frame shows up as a difference.
        for (std::size_t alpha = 3; alpha < rows.size(); alpha += 4)
            rows[alpha] = 255;
        apng.frames.push_back(frameOf(0, 0, 16, 16, rows));
    }
    return apng;
}

// Wraps the fixture's own bytes as an image, so it only fits 8-bit RGBA rows. The QImage made from
// the pointer does not own the bytes; copy() gives it its own, so the result may outlive a
// temporary fixture.
QImage noiseFrame(const ApngFixture& apng, int index) {
    const ApngFixtureFrame& frame = apng.frames[std::size_t(index)];
    return QImage(frame.rows.data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGBA8888)
        .copy();
}

// occurrence counts from 0 and drops only on a chunk of the right type, as && evaluates it last.
// With 1, the first match lowers it to 0 and the second is returned. The result is chunks.size()
// where there is no such chunk, so callers that index with it must ask for one that exists.
std::size_t chunkIndex(const std::vector<PngChunk>& chunks, const std::string& type, int occurrence) {
    for (std::size_t index = 0; index < chunks.size(); ++index)
        if (chunks[index].type == type && occurrence-- == 0)
            return index;
    return chunks.size();
}

// The file cut off offset bytes into the data of chunk.
QByteArray cutInside(const std::vector<PngChunk>& chunks, std::size_t chunk, int offset) {
    // Joining the single chunk puts the 8-byte PNG signature before it again; mid() drops that and
    // keeps the 4 length bytes, the 4 type bytes and offset bytes of data. An offset of 3
    // therefore adds 11 bytes, and the length field still promises the full chunk.
    const std::vector<PngChunk> before(chunks.begin(), chunks.begin() + std::ptrdiff_t(chunk));
    return joinPng(before) + joinPng({chunks[chunk]}).mid(8, 8 + offset);
}

// Takes the chunks by value, so the erase leaves the caller's list whole for the next case.
QByteArray without(std::vector<PngChunk> chunks, std::size_t chunk) {
    chunks.erase(chunks.begin() + std::ptrdiff_t(chunk));
    return joinPng(chunks);
}

} // namespace

// Runs each slot in the order declared; a slot ending in _data is no test itself but fills the
// table that its namesake goes through row by row. The tests share no members: each builds its
// fixture from the helpers above, opens it as a FrameStream or an Image, and compares what comes
// out with a reference.
class TestApng : public QObject {
    Q_OBJECT

  private slots:
    void encodersFramesComeBackExactly_data();
    void encodersFramesComeBackExactly();
    void everyColourTypeReadsAsQtReadsIt_data();
    void everyColourTypeReadsAsQtReadsIt();
    void composesByDisposeAndBlendOps();
    void blendsOverWideRowsPixelByPixel();
    void damagedFilesKeepWhatArrived_data();
    void damagedFilesKeepWhatArrived();
    void defaultImageOutsideTheAnimationIsNotAFrame();
    void stillPngsStayStill_data();
    void stillPngsStayStill();
    void limitsHold();
    void damagedAnimationControlIsToldOf();
    void aFewWarningsAreToldOfMany();
    void canvasLimitFollowsTheBudget();
};

void TestApng::encodersFramesComeBackExactly_data() {
    QTest::addColumn<QString>("encoder");
    // "frames": the frames' files; "pattern": the same as ffmpeg names them; "output": the APNG.
    QTest::addColumn<QStringList>("arguments");
    // The count the stream must report after the encoder's own option has gone through the file:
    // -l2 gives 2, and -plays 0 gives 0, which in APNG means without end.
    QTest::addColumn<std::uint32_t>("plays");
    QTest::newRow("apngasm") << "apngasm" << QStringList{"output", "frames", "-l2"} << 2u;
    QTest::newRow("ffmpeg apng muxer")
        << "ffmpeg" << QStringList{"-v",      "error", "-y",   "-framerate", "10", "-i",
                                   "pattern", "-f",    "apng", "-plays",     "0",  "output"}
        << 0u;
}

void TestApng::encodersFramesComeBackExactly() {
    QFETCH(QString, encoder);
    QFETCH(QStringList, arguments);
    QFETCH(std::uint32_t, plays);
    // FRAMESMITH_REQUIRE_ENCODER cannot serve here: it needs a string literal, and this name comes
    // from the table at run time.
    if (QStandardPaths::findExecutable(encoder).isEmpty())
        QSKIP("encoder not installed (scripts/setup.sh installs it)");
    // Must live to the end of the test, as its destructor deletes the folder and the random access
    // check opens the output file again by path.
    QTemporaryDir folder;
    const std::vector<QImage> frames = knownFrames();
    const QStringList paths = writeFrames(frames, folder);
    const QString output = folder.filePath(QStringLiteral("animated.png"));
    QStringList expanded;
    // Placeholders are replaced only where they are a whole argument. "frames" grows into five
    // arguments, so apngasm is called with the output, frame0.png to frame4.png and -l2; "pattern"
    // stays one argument whose %d ffmpeg fills in itself.
    for (const QString& argument : arguments) {
        if (argument == u"frames")
            expanded += paths;
        else if (argument == u"pattern")
            expanded << folder.filePath(QStringLiteral("frame%d.png"));
        else
            expanded << (argument == u"output" ? output : argument);
    }
    QVERIFY(runEncoder(encoder, expanded));

    Result<FrameStream> stream = FrameStream::open(output.toStdString());
    QVERIFY(stream.ok());
    // Each frame differs from its neighbour, so an encoder that merges repeated frames still has
    // five to write.
    QCOMPARE(stream->frameCount(), 5u);
    QVERIFY(!stream->damage());
    QCOMPARE(stream->loop().plays, plays);
    // Kept as copies because they serve twice: against the source images, where a lossless format
    // allows no difference at all, and as the reference for random access below.
    const std::vector<Canvas> streamed = streamedFrames(*stream);
    QCOMPARE(streamed.size(), frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k)
        QVERIFY2(largestDifference(streamed[k], frames[k]) == 0,
                 qPrintable(QStringLiteral("frame %1").arg(k)));
    QVERIFY(randomAccessGivesStreamedFrames(output, streamed));
}

void TestApng::everyColourTypeReadsAsQtReadsIt_data() {
    QTest::addColumn<int>("colourType");
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<bool>("interlaced");
    QTest::addColumn<bool>("transparency");
    // The flags decide what is built, not the row names: "palette 4" carries transparency too. The
    // two colour types with an alpha channel, 4 and 6, never ask for it, as PNG forbids tRNS
    // there.
    const struct {
        const char* name;
        int colourType, bitDepth;
        bool interlaced, transparency;
    } rows[] = {
        {"grey 1", 0, 1, false, false},
        {"grey 2", 0, 2, false, false},
        {"grey 4, tRNS", 0, 4, false, true},
        {"grey 8, tRNS", 0, 8, false, true},
        {"grey 16, tRNS", 0, 16, false, true},
        {"grey and alpha 8", 4, 8, false, false},
        {"grey and alpha 16", 4, 16, false, false},
        {"RGB 8, tRNS", 2, 8, false, true},
        {"RGB 16", 2, 16, false, false},
        {"palette 1", 3, 1, false, false},
        {"palette 2, tRNS", 3, 2, false, true},
        {"palette 4", 3, 4, false, true},
        {"palette 8, tRNS", 3, 8, false, true},
        {"RGBA 8", 6, 8, false, false},
        {"RGBA 16", 6, 16, false, false},
        {"RGBA 8, interlaced", 6, 8, true, false},
        {"palette 2, interlaced", 3, 2, true, true},
        {"grey 1, interlaced", 0, 1, true, false},
        {"grey 16, interlaced", 0, 16, true, true},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.colourType << row.bitDepth << row.interlaced << row.transparency;
}

// The default image is frame 0, and Qt's PNG reader, which knows nothing of APNG, reads it too.
void TestApng::everyColourTypeReadsAsQtReadsIt() {
    QFETCH(int, colourType);
    QFETCH(int, bitDepth);
    QFETCH(bool, interlaced);
    QFETCH(bool, transparency);
    const int channels = colourType == 0 || colourType == 3 ? 1
                         : colourType == 2                  ? 3
                         : colourType == 4                  ? 2
                                                            : 4;
    // The odd width makes rows of low depth end inside a byte: 13 samples take 13 bits at depth 1
    // and 26 bits at depth 2, so padding has to be skipped. Both sides exceed 4, so none of the
    // seven interlacing passes is empty.
    ApngFixture apng;
    apng.width = 13;
    apng.height = 11;
    apng.bitDepth = bitDepth;
    apng.colourType = colourType;
    apng.interlaced = interlaced;
    std::vector<unsigned> samples = randomSamples(13 * 11 * std::size_t(channels), bitDepth, 7);
    if (colourType == 3) {
        // Three bytes for each of 2^bitDepth entries, 12 bytes at depth 2. With a full palette
        // every random index is valid.
        const std::vector<unsigned> colours = randomSamples(3u << bitDepth, 8, 11);
        apng.palette.assign(colours.begin(), colours.end());
    }
    // Alphas for entries 0, 1 and 2; PNG treats entries past the end of tRNS as opaque. The
    // palette needs at least three entries for this, which is why no row asks for it at depth 1.
    if (transparency && colourType == 3)
        apng.transparency = {0, 128, 255};
    if (transparency && colourType != 3) {
        // The key is the first pixel's value, so that some pixels are transparent.
        for (int channel = 0; channel < 3; ++channel) {
            // Grey has one key sample and RGB has three. tRNS stores each as 16 bits, high byte
            // first, whatever the depth: an 8-bit sample 0xab is written 00 ab. Grey leaves the
            // loop after one, making 2 bytes against 6 for RGB.
            const unsigned sample = samples[std::size_t(colourType == 2 ? channel : 0)];
            apng.transparency.push_back(std::uint8_t(sample >> 8));
            apng.transparency.push_back(std::uint8_t(sample));
            if (colourType == 0)
                break;
        }
        // Pixel 5 starts at channels * 5, which is sample 15 for RGB. All its channels have to
        // match, because the key compares whole pixels. This must happen before the samples are
        // packed below.
        samples[std::size_t(channels) * 5] = samples[0]; // and one more pixel of that value
        for (int channel = 1; channel < channels; ++channel)
            samples[std::size_t(channels) * 5 + std::size_t(channel)] = samples[std::size_t(channel)];
    }
    apng.frames.push_back(frameOf(0, 0, 13, 11, packRows(samples, 13, channels, bitDepth)));
    const QByteArray file = apngBytes(apng);

    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(file));
    QVERIFY(stream.ok());
    QCOMPARE(stream->frameCount(), 1u);
    const Canvas* frame = stream->next();
    QVERIFY(frame);
    // Both readers get the same bytes, so a mistake in how the fixture is built that makes the
    // file unreadable fails here rather than passing as agreement.
    const QImage qtRead = QImage::fromData(file, "PNG");
    QVERIFY(!qtRead.isNull());
    // Qt rounds 16-bit samples to 8 bits; browsers, and the engine, keep the high byte.
    QVERIFY(largestDifference(*frame, qtRead) <= (bitDepth == 16 ? 1 : 0));
}

// Rows wide enough to be blended four pixels at a time, in groups that are all opaque, all transparent over
// opaque and over transparent pixels (which a transparent pixel replaces, colour values and all), and mixed:
// every byte, colour values of transparent pixels included, as the formula gives it one pixel at a time.
void TestApng::blendsOverWideRowsPixelByPixel() {
    // Seventeen pixels are four groups of four and one left over, so the part of a row that fills
    // no group is covered as well. Pixels 12 to 15 differ in kind within a single group.
    const std::vector<std::uint32_t> under{0xff0000ff, 0xff0000ff, 0xff0000ff, 0xff0000ff, 0x11223300,
                                           0x11223300, 0x11223300, 0x11223300, 0x0000ff80, 0x0000ff80,
                                           0x0000ff80, 0x0000ff80, 0x11223300, 0xff0000ff, 0x0000ff80,
                                           0x00ff0040, 0x0000ff80};
    // Must be as long as the list above, as both are indexed by the same x. Pixels 4 to 7 are
    // transparent on both sides but differ in colour, which shows whose hidden colour survives.
    const std::vector<std::uint32_t> over{0x00ff00ff, 0x00ff00ff, 0x00ff00ff, 0x00ff00ff, 0x44556600,
                                          0x44556600, 0x44556600, 0x44556600, 0x77889900, 0x77889900,
                                          0x77889900, 0x77889900, 0x00ff00ff, 0xff000080, 0x00000000,
                                          0x0000ff40, 0x20406080};
    const int width = int(under.size());
    ApngFixture apng;
    apng.width = width;
    apng.height = 1;
    apng.frames.push_back(frameOf(0, 0, width, 1, rgbaRows(under)));
    apng.frames.push_back(frameOf(0, 0, width, 1, rgbaRows(over)));
    apng.frames.back().blendOp = 1;
    // The reference formula for "over" on colours not multiplied by alpha, in whole numbers and
    // with rounding. Both weights are scaled by 255, so the division comes last and loses nothing
    // earlier.
    const auto blended = [](std::uint32_t source, std::uint32_t target) {
        const std::uint32_t sourceAlpha = source & 0xff, targetAlpha = target & 0xff;
        // This has to come before the test for a transparent source: where both are transparent
        // the source wins, so 0x44556600 over 0x11223300 gives 0x44556600. With the order swapped
        // the target would stay.
        if (sourceAlpha == 255 || targetAlpha == 0)
            return source;
        if (sourceAlpha == 0)
            return target;
        // Pixel 15, 0x0000ff40 over 0x00ff0040: the weights are 64 * 255 = 16320 and 64 * 191 =
        // 12224, together 28544. Alpha is (28544 + 127) / 255 = 112, green 109 and blue 146, so
        // the result is 0x006d9270.
        const std::uint32_t sourceWeight = sourceAlpha * 255,
                            targetWeight = targetAlpha * (255 - sourceAlpha);
        // Never 0 here, since a transparent source has already returned; the divisions below
        // depend on it. At most it is 255 * 255 = 65025, so a colour sum of 255 times that still
        // fits in 32 bits.
        const std::uint32_t weight = sourceWeight + targetWeight;
        std::uint32_t pixel = (weight + 127) / 255;
        // Alpha already sits in the low byte; the shifts 8, 16 and 24 add blue, green and red.
        // Adding half the weight before dividing rounds to the nearest value.
        for (int shift = 8; shift <= 24; shift += 8) {
            const std::uint32_t mixed =
                ((source >> shift) & 0xff) * sourceWeight + ((target >> shift) & 0xff) * targetWeight;
            pixel |= ((mixed + weight / 2) / weight) << shift;
        }
        return pixel;
    };
    std::vector<std::uint8_t> expected;
    for (int x = 0; x < width; ++x)
        for (const std::uint8_t byte : rgbaRows({blended(over[std::size_t(x)], under[std::size_t(x)])}))
            expected.push_back(byte);
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(apngBytes(apng)));
    QVERIFY(stream.ok());
    // Steps past the first frame, which only lays down the pixels to blend over.
    QVERIFY(stream->next());
    const Canvas* frame = stream->next();
    QVERIFY(frame);
    // Compares raw bytes, as the colour values under an alpha of 0 count here too.
    QCOMPARE(std::vector<std::uint8_t>(frame->rgba.begin(), frame->rgba.end()), expected);
}

void TestApng::composesByDisposeAndBlendOps() {
    constexpr std::uint32_t red = 0xff0000ff, halfBlue = 0x0000ff80, green = 0x00ff00ff, clear = 0;
    ApngFixture apng;
    apng.width = 4;
    apng.height = 4;
    apng.plays = 3;
    // Frame 0 fills the canvas with red, so whatever later frames undo or clear is visible against
    // it.
    apng.frames.push_back(frameOf(0, 0, 4, 4, rgbaRows(std::vector<std::uint32_t>(16, red))));
    // Frame 1 blends over the red in the middle and asks for "previous" disposal: once it has been
    // shown, its 2 x 2 rectangle must be red again before frame 2 is drawn.
    apng.frames.push_back(frameOf(1, 1, 2, 2, rgbaRows(std::vector<std::uint32_t>(4, halfBlue))));
    apng.frames.back().blendOp = 1;
    apng.frames.back().disposeOp = 2;
    apng.frames.back().delayDenominator = 0; // hundredths
    // Frame 2 covers pixel (1, 1), which frame 1 had changed as well. Its "background" disposal
    // clears its own rectangle to transparent, not to red.
    apng.frames.push_back(frameOf(0, 0, 2, 2, rgbaRows(std::vector<std::uint32_t>(4, green))));
    apng.frames.back().disposeOp = 1;
    // Frame 3 is fully transparent and keeps the default blend operation, source, so it replaces
    // red with transparent pixels. Blended over, it would change nothing.
    apng.frames.push_back(frameOf(2, 2, 2, 2, rgbaRows(std::vector<std::uint32_t>(4, clear))));

    // Half blue over red: alpha 255, red 255 * 127 / 255, blue 255 * 128 / 255.
    constexpr std::uint32_t blended = 0x7f0080ff;
    // Canvases row by row. In the last one the upper left corner is clear through frame 2's
    // disposal and the lower right through frame 3's own pixels; the other two corners still hold
    // frame 0's red.
    const std::vector<std::vector<std::uint32_t>> expected{
        std::vector<std::uint32_t>(16, red),
        {red, red, red, red, red, blended, blended, red, red, blended, blended, red, red, red, red, red},
        {green, green, red, red, green, green, red, red, red, red, red, red, red, red, red, red},
        {clear, clear, red, red, clear, clear, red, red, red, red, clear, clear, red, red, clear, clear},
    };
    Image image = Image::loadBytes(bytesOf(apngBytes(apng)));
    QCOMPARE(image.frameCount(frameDimensionTime), 4u);
    // Runs from 3 to 0, testing before it decrements so that the unsigned index cannot wrap inside
    // the body. Going backwards means no frame can be had by merely drawing onto the canvas
    // selected before it.
    for (std::uint32_t k = 4; k-- > 0;) {
        QVERIFY(image.selectActiveFrame(frameDimensionTime, k).ok());
        QVERIFY2(largestDifference(*image.activeFrame(), imageOfPixels(4, 4, expected[k])) == 0,
                 qPrintable(QStringLiteral("frame %1").arg(k)));
    }
    QCOMPARE(image.frameInfo(0).disposal, Disposal::Keep);
    QCOMPARE(image.frameInfo(1).disposal, Disposal::RestorePrevious);
    QCOMPARE(image.frameInfo(1).blend, Blend::Over);
    QCOMPARE(image.frameInfo(2).blend, Blend::Source);
    // A denominator of 0 counts as 100, so frame 1 lasts 1/100 s; frame 2 keeps the fixture's
    // default delay of a tenth.
    QCOMPARE(image.frameInfo(1).delaySeconds(), 0.01);
    QCOMPARE(image.frameInfo(2).delaySeconds(), 0.1);
    QCOMPARE(image.frameInfo(2).left, 0);
    QCOMPARE(image.frameInfo(3).left, 2);
    QCOMPARE(image.frameInfo(3).width, 2);
    QCOMPARE(image.loop().stored, std::optional<std::uint32_t>(3));
    QCOMPARE(image.loop().plays, 3u);

    // There is nothing to go back to before the first frame: its "previous" means "background".
    apng.frames[0].disposeOp = 2;
    Result<FrameStream> firstPrevious = FrameStream::openBytes(bytesOf(apngBytes(apng)));
    QVERIFY(firstPrevious.ok());
    QCOMPARE(firstPrevious->frameInfo(0).disposal, Disposal::ClearToTransparent);
    firstPrevious->next();
    // With frame 0 cleared rather than kept, the half blue lands on transparent pixels and stays
    // 0x0000ff80 instead of mixing with red.
    const std::vector<std::uint32_t> halfBlueOnly{clear,    clear, clear, clear,    clear,    halfBlue,
                                                  halfBlue, clear, clear, halfBlue, halfBlue, clear,
                                                  clear,    clear, clear, clear};
    QCOMPARE(largestDifference(*firstPrevious->next(), imageOfPixels(4, 4, halfBlueOnly)), 0);
}

void TestApng::damagedFilesKeepWhatArrived_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("frames");          // 0: the file is refused
    QTest::addColumn<bool>("lastFrameWhole"); // false: only its first rows arrived
    QTest::addColumn<QString>("damage");      // empty: none
    QTest::addColumn<QString>("warning");     // empty: none
    const ApngFixture apng = noiseFrames();
    const std::vector<PngChunk> chunks = apngChunks(apng);
    // Frame 1's data is in IDAT, so the first fdAT belongs to frame 2 and the second to frame 3.
    // Each frame's data is a single chunk with its fcTL directly before it, which is what the "-
    // 1" below relies on.
    const std::size_t thirdData = chunkIndex(chunks, "fdAT", 1);
    const std::size_t secondData = chunkIndex(chunks, "fdAT", 0);

    QTest::newRow("whole") << joinPng(chunks) << 3 << true << ""
                           << "";
    // All three announced frames are there, so a missing end chunk alone is not reported as
    // damage.
    QTest::newRow("cut before IEND") << without(chunks, chunks.size() - 1) << 3 << true << ""
                                     << "";
    // The frame holds 768 bytes of noise besides its alphas, more than the 600 kept. The cut thus
    // falls after the first row and before the last, the two rows the test looks at.
    QTest::newRow("cut inside frame 3's data")
        << cutInside(chunks, thirdData, 600) << 3 << false << "data ends in frame 3"
        << "";
    // Ends exactly between two chunks, so only the count in acTL tells that a frame is missing.
    QTest::newRow("cut after frame 2")
        << joinPng({chunks.begin(), chunks.begin() + std::ptrdiff_t(thirdData - 1)}) << 2 << true
        << "data ends in frame 3"
        << "";
    QTest::newRow("cut inside frame 3's fcTL")
        << cutInside(chunks, thirdData - 1, 10) << 2 << true << "data ends in frame 3"
        << "";
    // Three bytes of the first image yield no row, and there is no earlier frame to fall back on,
    // so the file is refused.
    QTest::newRow("cut inside frame 1's data")
        << cutInside(chunks, chunkIndex(chunks, "IDAT", 0), 3) << 0 << true << ""
        << "";
    // A checksum is evidence, not a verdict: data that inflates under a bad CRC or Adler-32 is shown, as
    // browsers show it, and the mismatch is told.
    const QString fdatCrc = "frame 2: an fdAT has a bad CRC; its data is used, as browsers use it";
    // Most cases start again from the undamaged chunks. Those that do not assign it afresh add
    // their damage to that of the case before, so their order matters.
    std::vector<PngChunk> changed = chunks;
    changed[secondData].badCrc = true;
    QTest::newRow("bad CRC in frame 2's fdAT") << joinPng(changed) << 3 << true << "" << fdatCrc;
    changed = chunks;
    // Unlike image data, a frame's control chunk is not used under a bad CRC: position and size
    // would be in doubt. The animation stops there, and frame 3 is lost with it.
    changed[secondData - 1].badCrc = true;
    QTest::newRow("bad CRC in frame 2's fcTL") << joinPng(changed) << 1 << true << "bad data in frame 2"
                                               << "";
    changed = chunks;
    // The first four bytes of an fdAT are its sequence number, high byte first, so byte 3 raises
    // it by one.
    changed[thirdData].data[3] = char(changed[thirdData].data[3] + 1);
    QTest::newRow("sequence number skips in frame 3")
        << joinPng(changed) << 2 << true << "bad data in frame 3"
        << "";
    QTest::newRow("frame 2's fdAT missing")
        << without(chunks, secondData) << 1 << true << "bad data in frame 2"
        << "";
    changed = chunks;
    // Bytes 16 to 19 of an fcTL hold the offset from the top. Sixteen rows beginning at row 1 run
    // past row 15, the last of the canvas.
    changed[thirdData - 1].data[19] = 1; // left: 1, so that the 16 pixels wide frame sticks out
    QTest::newRow("frame 3 outside the canvas") << joinPng(changed) << 2 << true << "bad data in frame 3"
                                                << "";
    changed = chunks;
    // Byte 4 is the first after the sequence number. A zlib stream cannot begin with 0, so no row
    // inflates and frame 2 is dropped whole rather than shown in part.
    changed[secondData].data[4] = 0; // the zlib header
    QTest::newRow("corrupt deflate data in frame 2") << joinPng(changed) << 1 << true << "bad data in frame 2"
                                                     << "";
    changed[secondData].badCrc = true;
    QTest::newRow("corrupt deflate data under a bad CRC in frame 2")
        << joinPng(changed) << 1 << true << "bad data in frame 2" << fdatCrc;
    ApngFixture badFilter = apng;
    // The rows before the unknown filter are good, so frame 2 counts but is partial, unlike the
    // case with the broken zlib header. Nothing after it is read as a frame.
    badFilter.frames[1].unknownFilterRow = 5;
    QTest::newRow("unknown filter type in frame 2")
        << apngBytes(badFilter) << 2 << false << "bad data in frame 2"
        << "";
    // Data that is not one exact zlib stream of the frame's rows: rows to spare are ignored; a wrong checksum
    // after every row inflated takes no row away.
    ApngFixture longer = apng;
    // Twice the rows, the extra ones zero: 32 rows for a frame 16 high.
    longer.frames[1].rows.resize(longer.frames[1].rows.size() * 2, 0);
    QTest::newRow("frame 2's data inflates past its rows") << apngBytes(longer) << 3 << true << ""
                                                           << "";
    const QString adler = "frame 2: the Adler-32 of its data does not match; every row inflated and is shown";
    changed = chunks;
    changed[secondData].data.back() = char(changed[secondData].data.back() ^ 1); // its Adler-32
    QTest::newRow("wrong checksum after frame 2's rows") << joinPng(changed) << 3 << true << "" << adler;
    changed[secondData].badCrc = true;
    QTest::newRow("wrong checksum and CRC in frame 2")
        << joinPng(changed) << 3 << true << "" << fdatCrc + "\n" + adler;
    // A count that disagrees with the frames a whole file holds is no cut: the file ends in IEND.
    const std::size_t animationControl = chunkIndex(chunks, "acTL", 0);
    changed = chunks;
    // Byte 3 is the low byte of the frame count, which is stored high byte first, so 3 becomes 4.
    changed[animationControl].data[3] = 4;
    QTest::newRow("acTL announces 4 frames") << joinPng(changed) << 3 << true << ""
                                             << "acTL declares 4 frames, the file holds 3";
    // The same count without IEND reads as a file cut short, so damage is reported in place of the
    // warning.
    QTest::newRow("acTL announces 4 frames, cut before IEND")
        << without(changed, changed.size() - 1) << 3 << true << "data ends in frame 4"
        << "";
    changed = chunks;
    // Four bytes of 0xff are the largest count the field can state. The frames found still decide
    // the result.
    std::fill_n(changed[animationControl].data.begin(), 4, char(0xff));
    QTest::newRow("acTL announces 4294967295 frames") << joinPng(changed) << 3 << true << ""
                                                      << "acTL declares 4294967295 frames, the file holds 3";
    changed = chunks;
    changed[chunkIndex(chunks, "IDAT", 0)].badCrc = true;
    QTest::newRow("bad CRC in frame 1's data")
        << joinPng(changed) << 3 << true << ""
        << "frame 1: an IDAT has a bad CRC; its data is used, as browsers use it";
}

void TestApng::damagedFilesKeepWhatArrived() {
    QFETCH(QByteArray, file);
    QFETCH(int, frames);
    QFETCH(bool, lastFrameWhole);
    QFETCH(QString, damage);
    QFETCH(QString, warning);
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(file));
    if (frames == 0) {
        QVERIFY(!stream.ok());
        QCOMPARE(stream.failure().error, ImagingError::NotDecodable);
        return;
    }
    QVERIFY(stream.ok());
    QCOMPARE(int(stream->frameCount()), frames);
    // An absent damage becomes an empty string, so one comparison covers both the message and its
    // absence.
    QCOMPARE(QString::fromStdString(stream->damage() ? stream->damage()->message() : std::string()), damage);
    QStringList warnings;
    for (const std::string& line : stream->warnings())
        warnings << QString::fromStdString(line);
    // Joined with line breaks, so the number and order of the warnings are checked as well: the
    // CRC is told before the Adler-32.
    QCOMPARE(warnings.join(u'\n'), warning);
    const std::vector<Canvas> streamed = streamedFrames(*stream);
    QCOMPARE(int(streamed.size()), frames);
    const ApngFixture apng = noiseFrames();
    // Every frame but the last must be exact whatever the damage; with a single frame the loop
    // does not run.
    for (int k = 0; k + 1 < frames; ++k)
        QCOMPARE(largestDifference(streamed[std::size_t(k)], noiseFrame(apng, k)), 0);
    const QImage last = imageOf(streamed.back());
    const QImage expected = noiseFrame(apng, frames - 1);
    if (lastFrameWhole) {
        QCOMPARE(last, expected);
        return;
    }
    // The rows that arrived are drawn; the rest still shows the frame before.
    QCOMPARE(last.copy(0, 0, 16, 1), expected.copy(0, 0, 16, 1));
    // Needs a frame before the partial one. The table marks only results of 2 or 3 frames as
    // partial, so the index stays at 0 or above.
    QCOMPARE(last.copy(0, 15, 16, 1), noiseFrame(apng, frames - 2).copy(0, 15, 16, 1));
}

void TestApng::defaultImageOutsideTheAnimationIsNotAFrame() {
    ApngFixture apng = noiseFrames();
    // Opaque white, unlike any noise frame: counting it as a frame would upset both the count and
    // the comparisons.
    apng.separateDefaultImage.assign(16 * 16 * 4, 255);
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(apngBytes(apng)));
    QVERIFY(stream.ok());
    QCOMPARE(stream->frameCount(), 3u);
    const std::vector<Canvas> streamed = streamedFrames(*stream);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(largestDifference(streamed[std::size_t(k)], noiseFrame(apng, k)), 0);
}

void TestApng::stillPngsStayStill_data() {
    QTest::addColumn<QByteArray>("file");
    QImage picture(5, 4, QImage::Format_RGBA8888);
    picture.fill(QColor(1, 2, 3, 200));
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QTest::newRow("plain PNG") << plain;
    ApngFixture apng = noiseFrames();
    std::vector<PngChunk> chunks = apngChunks(apng);
    chunks[chunkIndex(chunks, "acTL", 0)].data[3] = 0;
    QTest::newRow("acTL of no frames") << joinPng(chunks);
    chunks = apngChunks(apng);
    // Chunk 1 is the acTL, right after IHDR; swapped with IDAT it comes too late, as APNG wants it
    // before the image data. The fcTL and fdAT chunks remain and must not bring the animation
    // back.
    std::swap(chunks[1], chunks[chunkIndex(chunks, "IDAT", 0)]);
    QTest::newRow("acTL after the image data") << joinPng(chunks);
}

void TestApng::stillPngsStayStill() {
    QFETCH(QByteArray, file);
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(file));
    QVERIFY(stream.ok());
    QCOMPARE(stream->frameCount(), 1u);
    QVERIFY(!stream->damage());
    // An empty stored count shows that the file is taken as having no animation, not as one with a
    // single frame.
    QVERIFY(!stream->loop().stored);
    const Canvas* frame = stream->next();
    QVERIFY(frame);
    QCOMPARE(largestDifference(*frame, QImage::fromData(file, "PNG")), 0);
}

void TestApng::limitsHold() {
    const QByteArray file = apngBytes(noiseFrames());
    DecodeLimits limits;
    // One pixel below the canvas's 256. The limits are reset before each later check, so that each
    // one acts alone.
    limits.maxCanvasPixels = 16 * 16 - 1;
    Result<FrameStream> tooLarge = FrameStream::openBytes(bytesOf(file), limits);
    QVERIFY(!tooLarge.ok());
    QCOMPARE(tooLarge.failure().error, ImagingError::TooLarge);
    limits = DecodeLimits{};
    // Three frames of 256 pixels make 768; 767 refuses the file although each canvas is within
    // bounds.
    limits.maxTotalPixels = 3 * 16 * 16 - 1;
    Result<FrameStream> tooMuchWork = FrameStream::openBytes(bytesOf(file), limits);
    QVERIFY(!tooMuchWork.ok());
    QCOMPARE(tooMuchWork.failure().error, ImagingError::TooLarge);
    limits = DecodeLimits{};
    // This limit shortens instead of refusing: the first two frames are kept, and leaving out the
    // third is not damage.
    limits.maxFrameCount = 2;
    Result<FrameStream> twoFrames = FrameStream::openBytes(bytesOf(file), limits);
    QVERIFY(twoFrames.ok());
    QCOMPARE(twoFrames->frameCount(), 2u);
    QVERIFY(!twoFrames->damage());
}

// libpng passes over an acTL with a bad CRC, so the file is a still picture; what it printed of it reaches
// the user as the decoder's own sentence, which says the animation is gone, and not on stderr.
void TestApng::damagedAnimationControlIsToldOf() {
    std::vector<PngChunk> chunks = apngChunks(noiseFrames());
    chunks[chunkIndex(chunks, "acTL", 0)].badCrc = true;
    const QByteArray file = joinPng(chunks);
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(file));
    QVERIFY(stream.ok());
    QCOMPARE(stream->frameCount(), 1u);
    // Compares the whole list, so any additional warning would fail too.
    QCOMPARE(stream->warnings(),
             std::vector<std::string>{
                 "acTL has a bad CRC: the animation is dropped, and its first image is shown alone"});
    QCOMPARE(largestDifference(*stream->next(), noiseFrame(noiseFrames(), 0)), 0);
}

// Every fdAT of a long animation under a bad CRC: the frames are all shown, and stderr is not flooded.
void TestApng::aFewWarningsAreToldOfMany() {
    ApngFixture apng;
    apng.width = 2;
    apng.height = 1;
    // Every byte of frame k is 20k, alpha included, at most 220. Frames replace what is under
    // them, so the first byte of the canvas tells which frame it is.
    for (std::uint8_t k = 0; k < 12; ++k)
        apng.frames.push_back(frameOf(0, 0, 2, 1, std::vector<std::uint8_t>(8, std::uint8_t(20 * k))));
    std::vector<PngChunk> chunks = apngChunks(apng);
    // Assigns the flag on every chunk: true for fdAT, false for the rest.
    for (PngChunk& chunk : chunks)
        chunk.badCrc = chunk.type == "fdAT";
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(joinPng(chunks)));
    QVERIFY(stream.ok());
    QCOMPARE(stream->frameCount(), 12u);
    QVERIFY(!stream->damage());
    const std::vector<std::string> warnings = stream->warnings();
    // The first frame is in IDAT, so twelve frames have eleven fdAT chunks. Eight are told one by
    // one and a closing line counts the other three: 8 + 1 = 9.
    QCOMPARE(warnings.size(), std::size_t(9));
    QCOMPARE(warnings.front(),
             std::string("frame 2: an fdAT has a bad CRC; its data is used, as browsers use it"));
    QCOMPARE(warnings.back(), std::string("and 3 more of these"));
    const std::vector<Canvas> streamed = streamedFrames(*stream);
    for (std::size_t k = 0; k < 12; ++k)
        QCOMPARE(int(streamed[k].rgba[0]), int(20 * k));
}

// A canvas is as large as three of them fit the memory budget: 9000 x 9000 is indexed (nothing is composed
// yet), 100000 x 100000 is too large, as the same WebP is.
void TestApng::canvasLimitFollowsTheBudget() {
    // The limit depends on the machine's memory, so a small one skips instead of failing. At four
    // bytes a pixel such a canvas takes 324 MB.
    if (largestCanvasPixels(defaultMemoryBudget()) < 9000u * 9000u)
        QSKIP("this machine's memory budget does not hold three 9000 x 9000 canvases");
    ApngFixture apng = noiseFrames();
    apng.separateDefaultImage.assign(16 * 16 * 4, 255); // frames smaller than the canvas may follow it
    const std::vector<PngChunk> chunks = apngChunks(apng);
    const auto withCanvas = [&chunks](quint32 side) {
        std::vector<PngChunk> sized = chunks;
        // IHDR begins with width and height, four bytes each, high byte first. Only the copy's
        // header changes; the image data still describes 16 x 16 pixels, which is enough as long
        // as nothing is composed.
        qToBigEndian(side, sized[chunkIndex(chunks, "IHDR", 0)].data.data());
        qToBigEndian(side, sized[chunkIndex(chunks, "IHDR", 0)].data.data() + 4);
        return bytesOf(joinPng(sized));
    };
    Result<FrameStream> giant = FrameStream::openBytes(withCanvas(9000));
    QVERIFY(giant.ok());
    QCOMPARE(giant->width(), 9000);
    QCOMPARE(giant->frameCount(), 3u);
    // 100000 squared is 10,000,000,000 pixels, more than 32 bits can count, so the size check has
    // to work in a wider type.
    Result<FrameStream> tooLarge = FrameStream::openBytes(withCanvas(100000));
    QVERIFY(!tooLarge.ok());
    QCOMPARE(tooLarge.failure().error, ImagingError::TooLarge);
}

// Runs without a window system, which QImage does not need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestApng)
#include "tst_apng.moc"
