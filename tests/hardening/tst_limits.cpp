// The limits that keep a hostile file from taking the program's memory or time: frames past the frame limit
// are not read, and pixel data that would expand past its frame stops at the frame's last pixel. (A screen
// over the pixel limit is refused before anything is allocated: tst_hostile.)
#include "FrameStream.h"
#include "GifFixture.h"
#include "Image.h"
#include "UsableCpus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

// Packs LZW codes least significant bit first, widening the codes as the decoder's table grows.
class CodeWriter {
  public:
    explicit CodeWriter(int minimumCodeSize)
        : width_(minimumCodeSize + 1), nextCode_((1 << minimumCodeSize) + 2) {}

    // A code that adds a table entry (every code but the first after a clear does).
    void writeGrowing(int code) {
        write(code);
        if (nextCode_ < 4096 && ++nextCode_ >= (1 << width_) && width_ < 12)
            ++width_;
    }
    void write(int code) {
        bits_ |= std::uint32_t(code) << bitCount_;
        for (bitCount_ += width_; bitCount_ >= 8; bitCount_ -= 8, bits_ >>= 8)
            bytes_.append(char(bits_ & 0xff));
    }
    int nextCode() const { return nextCode_; }
    QByteArray finish() {
        if (bitCount_ > 0)
            bytes_.append(char(bits_ & 0xff));
        return bytes_;
    }

  private:
    int width_;
    int nextCode_;
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
    QByteArray bytes_;
};

// Pixel data that runs colour 0 ever longer: each code names the string being made, one pixel longer than
// the last, until the table is full; then the longest string again and again, with no end code. 2 bits a
// pixel in, about 4000 pixels a code out.
QByteArray endlessRunOfColourZero(int codesAfterTableIsFull) {
    CodeWriter codes(2);
    codes.write(0);
    while (codes.nextCode() < 4096)
        codes.writeGrowing(codes.nextCode());
    for (int repeat = 0; repeat < codesAfterTableIsFull; ++repeat)
        codes.writeGrowing(4095);
    return codes.finish();
}

QByteArray gifWithOneFrame(quint16 screenWidth, quint16 screenHeight, quint16 frameWidth, quint16 frameHeight,
                           const QByteArray& lzwData) {
    QByteArray gif("GIF89a");
    auto word = [&gif](quint16 value) { gif.append(char(value & 0xff)).append(char(value >> 8)); };
    word(screenWidth);
    word(screenHeight);
    gif.append(char(0x81)).append(char(0)).append(char(0)); // a global table of four colours
    gif.append(QByteArray::fromHex("ff000000ff000000ffffffff"));
    gif.append(char(0x2c));
    word(0);
    word(0);
    word(frameWidth);
    word(frameHeight);
    gif.append(char(0));
    gif.append(char(2));
    for (qsizetype at = 0; at < lzwData.size(); at += 255) {
        const QByteArray block = lzwData.mid(at, 255);
        gif.append(char(block.size())).append(block);
    }
    gif.append(char(0)).append(char(0x3b));
    return gif;
}

std::filesystem::path writeFile(const QTemporaryDir& folder, const QByteArray& content) {
    const QString path = folder.filePath(QStringLiteral("limits.gif"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return path.toStdString();
}

bool allPixelsAre(const Canvas& canvas, std::uint32_t rgba) {
    for (std::size_t at = 0; at < canvas.byteCount(); at += 4)
        if (std::memcmp(canvas.rgba.data() + at, &rgba, 4) != 0)
            return false;
    return true;
}

} // namespace

class TestLimits : public QObject {
    Q_OBJECT

  private slots:
    void pixelDataStopsAtTheFramesEnd_data();
    void pixelDataStopsAtTheFramesEnd();
    void framesPastTheLimitAreNotRead();
    void bytesInMemoryMeetTheFileSizeLimit();
    void workersFollowTheCpusAllowed();
};

void TestLimits::pixelDataStopsAtTheFramesEnd_data() {
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("extraCodes");
    // The ramp alone gives over 8 million pixels.
    QTest::newRow("16 x 16 frame") << 16 << 16 << 16 << 16 << 1000;
    QTest::newRow("frame of nearly the pixel limit on a one-pixel screen")
        << 1 << 1 << 65535 << 1024 << 20000;
}

// However far the data would expand, decoding stops at the frame's last pixel and keeps the frame.
void TestLimits::pixelDataStopsAtTheFramesEnd() {
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    QFETCH(int, frameWidth);
    QFETCH(int, frameHeight);
    QFETCH(int, extraCodes);
    QVERIFY(std::uint64_t(frameWidth) * std::uint64_t(frameHeight) <= DecodeLimits{}.maxCanvasPixels);
    const QByteArray data = endlessRunOfColourZero(extraCodes);
    QTemporaryDir folder;
    const std::filesystem::path path =
        writeFile(folder, gifWithOneFrame(quint16(screenWidth), quint16(screenHeight), quint16(frameWidth),
                                          quint16(frameHeight), data));
    QVERIFY(!path.empty());
    const std::uint32_t opaqueRed = 0xff0000ffu; // R, G, B, A in memory
    Image image = Image::load(path);
    QCOMPARE(image.frameCount(frameDimensionTime), 1u);
    QVERIFY(allPixelsAre(*image.activeFrame(), opaqueRed));
    Result<FrameStream> stream = FrameStream::open(path);
    QVERIFY(stream.ok());
    const Canvas* frame = stream->next();
    QVERIFY(frame != nullptr);
    QVERIFY(allPixelsAre(*frame, opaqueRed));
    QCOMPARE(stream->next(), nullptr);
}

void TestLimits::framesPastTheLimitAreNotRead() {
    FixtureGif gif = solidFramesGif(3, 2, 40);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("many.gif"));
    QVERIFY(writeFixtureGif(gif, path));
    DecodeLimits limits;
    limits.maxFrameCount = 25;
    Image image = Image::load(path.toStdString(), limits);
    QCOMPARE(image.frameCount(frameDimensionTime), 25u);
    QCOMPARE(image.selectActiveFrame(frameDimensionTime, 25).error, ImagingError::FrameOutOfRange);
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 24).ok());
    Result<FrameStream> stream = FrameStream::open(path.toStdString(), limits);
    QVERIFY(stream.ok());
    QCOMPARE(stream->frameCount(), 25u);
    const Canvas* last = nullptr;
    for (std::uint32_t streamed = 0; streamed < 25; ++streamed)
        last = stream->next();
    QVERIFY(last != nullptr);
    QCOMPARE(last->rgba, image.activeFrame()->rgba);
    QCOMPARE(stream->next(), nullptr);
}

// Content handed over in memory is held to the size limit a file on disk is.
void TestLimits::bytesInMemoryMeetTheFileSizeLimit() {
    const QByteArray gif = gifWithOneFrame(4, 4, 4, 4, endlessRunOfColourZero(0));
    const std::vector<std::uint8_t> bytes(gif.begin(), gif.end());
    DecodeLimits limits;
    limits.maxFileBytes = bytes.size() - 1;
    QCOMPARE(Image::loadBytes(bytes, limits).loadFailure().error, ImagingError::TooLarge);
    QCOMPARE(FrameStream::openBytes(bytes, limits).failure().error, ImagingError::TooLarge);
    limits.maxFileBytes = bytes.size();
    QCOMPARE(Image::loadBytes(bytes, limits).frameCount(frameDimensionTime), 1u);
    QVERIFY(FrameStream::openBytes(bytes, limits).ok());
}

// A run held to some CPUs (taskset, a container's cpuset) counts those, not the machine's cores.
void TestLimits::workersFollowTheCpusAllowed() {
    cpu_set_t allowed;
    QCOMPARE(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    QVERIFY(usableCpuCount() <= unsigned(CPU_COUNT(&allowed)));
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    QCOMPARE(::sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned heldToOne = usableCpuCount();
    QCOMPARE(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    QCOMPARE(heldToOne, 1u);
}

QTEST_GUILESS_MAIN(TestLimits)
#include "tst_limits.moc"
