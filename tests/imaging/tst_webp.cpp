// WebP, animated and still: frames from libwebp's encoders (img2webp, gif2webp, cwebp) compared with the
// frames they were made from, lossless exactly and lossy within a tolerance, and files cut off or damaged.
#include "FrameChecks.h"
#include "FrameStream.h"
#include "GifFixture.h"
#include "Image.h"
#include "MemoryBudget.h"
#include "WorkerPool.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

// Five 48 x 32 frames with transparency, half-transparent pixels and a block that moves, so that the encoder
// reaches for smaller rectangles, blending and disposal. Flat areas keep a lossy encoding close.
std::vector<QImage> knownFrames() {
    // All offsets are chosen to stay inside the picture and apart from each other. The block
    // starts at x = 8k, so in the last frame (k = 4) it covers columns 32 to 47 and just touches
    // the right edge.
    std::vector<QImage> frames;
    for (int k = 0; k < 5; ++k) {
        QImage frame(48, 32, QImage::Format_RGBA8888);
        frame.fill(Qt::transparent);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                // The first matching branch wins, and a pixel matching none keeps the transparent
                // fill. The green corner appears only in frames 1 and 3, where the block ends at
                // columns 23 and 39, so the two never meet. It comes and goes, which makes an
                // encoder uncover transparency again.
                if (y >= 24)
                    frame.setPixelColor(x, y, QColor(30, 60, 200, 128));
                else if (x >= 8 * k && x < 8 * k + 16 && y >= 4 && y < 20)
                    frame.setPixelColor(x, y, QColor(255, 50 * k, 0));
                else if (k % 2 == 1 && x >= 40 && y < 8)
                    frame.setPixelColor(x, y, QColor(0, 200, 0));
            }
        frames.push_back(frame);
    }
    return frames;
}

// A GIF that clears and restores between frames, with a transparent index.
FixtureGif disposingGif() {
    FixtureGif gif{12, 10, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff}, {}};
    // Each frame is a solid rectangle of one palette index, except its top left pixel, which takes
    // index 3. That index is declared transparent, so whatever lies beneath must show through
    // there.
    const auto frame = [](int left, int top, int width, int height, std::uint8_t index, int disposal) {
        FixtureFrame made;
        made.left = left;
        made.top = top;
        made.width = width;
        made.height = height;
        made.indices.assign(std::size_t(width * height), index);
        made.indices[0] = 3;
        made.disposal = disposal;
        made.transparentIndex = 3;
        return made;
    };
    // The disposals are GIF's own: 1 leaves the frame in place, 3 puts back what was there before
    // it, 2 clears its area, 0 asks for nothing. The green rectangle must therefore be gone when
    // the third frame appears, and the third leaves a cleared corner under the fourth.
    gif.frames = {frame(0, 0, 12, 10, 0, 1), frame(2, 2, 5, 4, 1, 3), frame(6, 5, 6, 5, 2, 2),
                  frame(1, 1, 4, 4, 1, 0)};
    return gif;
}

std::vector<Canvas> framesOf(const QString& path) {
    // A file that does not open gives an empty list, not a test failure, so callers have to check
    // the number of frames themselves.
    Result<FrameStream> stream = FrameStream::open(path.toStdString());
    return stream ? streamedFrames(*stream) : std::vector<Canvas>{};
}

// Where the count-th ANMF chunk starts, walking the RIFF chunks after the header.
qsizetype frameChunkOffset(const QByteArray& file, int count) {
    // The first twelve bytes are "RIFF", the size field and "WEBP"; chunks begin after them.
    qsizetype offset = 12;
    while (offset + 8 <= file.size()) {
        // Chunk sizes are little-endian. The top byte is widened to quint32 before the shift,
        // because shifting it as an int could run into the sign bit.
        const quint32 size = quint8(file[offset + 4]) | quint8(file[offset + 5]) << 8 |
                             quint8(file[offset + 6]) << 16 | quint32(quint8(file[offset + 7])) << 24;
        // The count runs from zero and goes down only on an ANMF chunk, since && skips the
        // decrement for other tags. With count = 2, two frames are passed over and the third one's
        // offset is returned.
        if (file.mid(offset, 4) == "ANMF" && count-- == 0)
            return offset;
        // RIFF pads odd payloads to an even length without counting the pad byte: a size of 5
        // moves on by 8 + 6 = 14 bytes.
        offset += 8 + qsizetype(size + (size & 1));
    }
    return -1;
}

} // namespace

// Qt Test runs initTestCase() before all other slots, and each _data() slot before the test it
// feeds. The tests share one temporary folder and the lossless file made at the start. They change
// that file only as copies in memory, so their order does not matter.
class TestWebp : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void img2webpFramesComeBack_data();
    void img2webpFramesComeBack();
    void gif2webpMatchesTheGif();
    void stillWebpIsOneFrame();
    void damagedFilesKeepWhatArrived_data();
    void damagedFilesKeepWhatArrived();
    void limitsHold();
    void canvasLimitFollowsTheBudget();

  private:
    QTemporaryDir folder_;
    QString lossless_; // img2webp -lossless of knownFrames()
};

void TestWebp::initTestCase() {
    FRAMESMITH_REQUIRE_ENCODER("img2webp");
    lossless_ = folder_.filePath(QStringLiteral("reference.webp"));
    const QStringList frames = writeFrames(knownFrames(), folder_);
    // The loop count of 2 is read back in limitsHold(). img2webp applies options such as -lossless
    // and -d to the images after them, so they must precede the frame files.
    QVERIFY(runEncoder(QStringLiteral("img2webp"), QStringList{"-loop", "2", "-lossless", "-d", "80"} +
                                                       frames + QStringList{"-o", lossless_}));
}

void TestWebp::img2webpFramesComeBack_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<double>("meanTolerance"); // 0: exact
    QTest::newRow("lossless") << QStringList{"-lossless"} << 0.0;
    QTest::newRow("lossy") << QStringList{"-lossy", "-q", "90"} << 3.0;
    QTest::newRow("mixed") << QStringList{"-mixed"} << 3.0;
}

void TestWebp::img2webpFramesComeBack() {
    QFETCH(QStringList, options);
    QFETCH(double, meanTolerance);
    const std::vector<QImage> frames = knownFrames();
    const QString output = folder_.filePath(QStringLiteral("%1.webp").arg(QTest::currentDataTag()));
    QVERIFY(runEncoder(QStringLiteral("img2webp"), QStringList{"-loop", "0", "-d", "80"} + options +
                                                       writeFrames(frames, folder_) +
                                                       QStringList{"-o", output}));
    Result<FrameStream> stream = FrameStream::open(output.toStdString());
    QVERIFY(stream.ok());
    // Neighbouring frames always differ because the block moves, so the encoder has no equal ones
    // to merge and all five must come back.
    QCOMPARE(stream->frameCount(), 5u);
    QVERIFY(!stream->damage());
    // A stored 0 means endless play and differs from no stored count at all, which is what a still
    // picture has.
    QCOMPARE(stream->loop().stored, std::optional<std::uint32_t>(0));
    QCOMPARE(stream->loop().plays, 0u);
    QCOMPARE(stream->frameInfo(4).delaySeconds(), 0.08);
    const std::vector<Canvas> streamed = streamedFrames(*stream);
    QCOMPARE(streamed.size(), frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const QString frame = QStringLiteral("frame %1").arg(k);
        // The exact row passes a literal 0.0, so comparing the double with zero is reliable here.
        if (meanTolerance == 0)
            QVERIFY2(largestDifference(streamed[k], frames[k]) == 0, qPrintable(frame));
        else
            QVERIFY2(meanDifference(streamed[k], frames[k]) < meanTolerance, qPrintable(frame));
    }
    // The streamed frames have just been checked against their sources, so they can serve as the
    // reference for random access.
    QVERIFY(randomAccessGivesStreamedFrames(output, streamed));
}

void TestWebp::gif2webpMatchesTheGif() {
    FRAMESMITH_REQUIRE_ENCODER("gif2webp");
    const QString gif = folder_.filePath(QStringLiteral("disposing.gif"));
    const QString webp = folder_.filePath(QStringLiteral("disposing.webp"));
    QVERIFY(writeFixtureGif(disposingGif(), gif, 3));
    QVERIFY(
        runEncoder(QStringLiteral("gif2webp"), {QStringLiteral("-quiet"), gif, QStringLiteral("-o"), webp}));
    const std::vector<Canvas> fromGif = framesOf(gif);
    const std::vector<Canvas> fromWebp = framesOf(webp);
    // The fixed count comes first: if neither file opened, two empty lists would agree and the
    // loop would check nothing.
    QCOMPARE(fromWebp.size(), std::size_t(4));
    QCOMPARE(fromWebp.size(), fromGif.size());
    for (std::size_t k = 0; k < fromGif.size(); ++k)
        QVERIFY2(largestDifference(fromWebp[k], imageOf(fromGif[k])) == 0,
                 qPrintable(QStringLiteral("frame %1").arg(k)));
}

void TestWebp::stillWebpIsOneFrame() {
    FRAMESMITH_REQUIRE_ENCODER("cwebp");
    const QString png = folder_.filePath(QStringLiteral("still.png"));
    const QString webp = folder_.filePath(QStringLiteral("still.webp"));
    knownFrames()[2].save(png, "PNG");
    // Without -exact, cwebp may change the colour values hidden under fully transparent pixels.
    QVERIFY(runEncoder(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), QStringLiteral("-lossless"),
                                                 QStringLiteral("-exact"), png, QStringLiteral("-o"), webp}));
    Result<FrameStream> stream = FrameStream::open(webp.toStdString());
    QVERIFY(stream.ok());
    QCOMPARE(stream->frameCount(), 1u);
    QVERIFY(!stream->loop().stored);
    QCOMPARE(largestDifference(*stream->next(), knownFrames()[2]), 0);
}

void TestWebp::damagedFilesKeepWhatArrived_data() {
    QTest::addColumn<int>("cutAt");       // bytes kept; -1: the whole file
    QTest::addColumn<int>("overwriteAt"); // sixteen bytes set to 0xff from there; -1: none
    QTest::addColumn<int>("frames");      // 0: the file is refused
    QTest::addColumn<QString>("damage");  // empty: none
    QTest::addColumn<int>("riffGrowth");  // bytes added to the size the RIFF header declares
    QTest::addColumn<QString>("warning"); // empty: none
    const QByteArray file = readAll(lossless_);
    const int third = int(frameChunkOffset(file, 2));
    const int second = int(frameChunkOffset(file, 1));
    QVERIFY(third > 0 && second > 0);
    // The RIFF size field leaves out its own eight header bytes, while the message counts the
    // whole file. A field raised by 1000 is thus reported as file.size() + 1000.
    const auto overstated = [](qsizetype declared, qsizetype held) {
        return QStringLiteral("the RIFF header declares %1 bytes, the file holds %2").arg(declared).arg(held);
    };
    QTest::newRow("whole") << -1 << -1 << 5 << "" << 0 << "";
    // Eight bytes of chunk header and sixteen of ANMF fields leave 16 of the 40 bytes for the
    // frame's own data, so frame 3 has begun but cannot be complete. Messages number frames from
    // one, frameChunkOffset() from zero.
    QTest::newRow("cut inside frame 3") << third + 40 << -1 << 2 << "data ends in frame 3" << 0 << "";
    // Every chunk whole: nothing tells this from a RIFF size that overstates the file, which browsers show
    // without complaint.
    QTest::newRow("cut after frame 2") << third << -1 << 2 << "" << 0 << overstated(file.size(), third);
    QTest::newRow("RIFF size past the whole file")
        << -1 << -1 << 5 << "" << 1000 << overstated(file.size() + 1000, file.size());
    // Twenty bytes hold the RIFF header and the first chunk's eight-byte header, but none of its
    // payload.
    QTest::newRow("cut inside the header") << 20 << -1 << 0 << "" << 0 << "";
    // 24 bytes into the frame's chunk: past ANMF's own fields and the VP8L header, inside its entropy codes.
    QTest::newRow("frame 2's bitstream overwritten")
        << -1 << second + 24 + 20 << 1 << "bad data in frame 2" << 0 << "";
}

void TestWebp::damagedFilesKeepWhatArrived() {
    QFETCH(int, cutAt);
    QFETCH(int, overwriteAt);
    QFETCH(int, frames);
    QFETCH(QString, damage);
    QFETCH(int, riffGrowth);
    QFETCH(QString, warning);
    QByteArray file = readAll(lossless_);
    // The size is changed while the array is whole, before any cut; a growth of 0 writes the same
    // value back.
    qToLittleEndian(qFromLittleEndian<quint32>(file.constData() + 4) + quint32(riffGrowth), file.data() + 4);
    if (cutAt >= 0)
        file.truncate(cutAt);
    if (overwriteAt >= 0)
        file.replace(overwriteAt, 16, QByteArray(16, char(0xff)));
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(file));
    if (frames == 0) {
        QVERIFY(!stream.ok());
        QCOMPARE(stream.failure().error, ImagingError::NotDecodable);
        return;
    }
    QVERIFY(stream.ok());
    QCOMPARE(int(stream->frameCount()), frames);
    QCOMPARE(QString::fromStdString(stream->damage() ? stream->damage()->message() : std::string()), damage);
    const std::vector<std::string> warnings = stream->warnings();
    QCOMPARE(QString::fromStdString(warnings.empty() ? std::string() : warnings.front()), warning);
    QVERIFY(warnings.size() <= 1);
    const std::vector<Canvas> streamed = streamedFrames(*stream);
    const std::vector<QImage> known = knownFrames();
    QCOMPARE(int(streamed.size()), frames);
    // The source file is lossless, so frames that survive the damage must equal their originals
    // exactly.
    for (std::size_t k = 0; k < streamed.size(); ++k)
        QCOMPARE(largestDifference(streamed[k], known[k]), 0);

    // Checked by workers at the open, or beside browsing once the first frame is shown, it ends the same.
    WorkerPool pool(3);
    for (const bool later : {false, true}) {
        DecodeLimits limits;
        limits.pool = &pool;
        limits.checkLater = later;
        Image image = Image::loadBytes(bytesOf(file), limits);
        QVERIFY(image.hasImage());
        // The result is dropped because the outcome is read from the image below. Frame count and
        // damage are compared only after this call, since with checkLater the check may still be
        // running when loadBytes() returns.
        static_cast<void>(image.finishCheck());
        QVERIFY(!image.checkPending());
        QCOMPARE(int(image.frameCount(frameDimensionTime)), frames);
        QCOMPARE(QString::fromStdString(image.damage() ? image.damage()->message() : std::string()), damage);
    }
}

void TestWebp::limitsHold() {
    DecodeLimits limits;
    // Each limit is set just below what the file needs: 1535 pixels for a canvas of 1536 here,
    // then 7679 for five frames totalling 7680. The limits are reset in between, so that each
    // refusal has one cause.
    limits.maxCanvasPixels = 48 * 32 - 1;
    Result<FrameStream> tooLarge = FrameStream::open(lossless_.toStdString(), limits);
    QVERIFY(!tooLarge.ok());
    QCOMPARE(tooLarge.failure().error, ImagingError::TooLarge);
    limits = DecodeLimits{};
    limits.maxTotalPixels = 5 * 48 * 32 - 1;
    Result<FrameStream> tooMuchWork = FrameStream::open(lossless_.toStdString(), limits);
    QVERIFY(!tooMuchWork.ok());
    QCOMPARE(tooMuchWork.failure().error, ImagingError::TooLarge);
    limits = DecodeLimits{};
    // Unlike the pixel limits, this one shortens the animation instead of refusing it, and the
    // frames left out do not count as damage.
    limits.maxFrameCount = 3;
    Result<FrameStream> threeFrames = FrameStream::open(lossless_.toStdString(), limits);
    QVERIFY(threeFrames.ok());
    QCOMPARE(threeFrames->frameCount(), 3u);
    QVERIFY(!threeFrames->damage());
    QCOMPARE(threeFrames->loop().plays, 2u);
}

// As with an APNG: 9000 x 9000 is indexed, 100000 x 100000 is too large, not a file libwebp's demuxer
// cannot parse.
void TestWebp::canvasLimitFollowsTheBudget() {
    if (largestCanvasPixels(defaultMemoryBudget()) < 9000u * 9000u)
        QSKIP("this machine's memory budget does not hold three 9000 x 9000 canvases");
    const QByteArray file = readAll(lossless_);
    // The canvas fields patched below exist only in a VP8X chunk. It starts at byte 12, and eight
    // bytes of header and four of flags put the width at 24 and the height at 27.
    QCOMPARE(file.mid(12, 4), QByteArray("VP8X"));
    // The stored value is side - 1, lowest byte first: 9000 becomes 8999, or 0x2327, written as 27
    // 23 00. The frames keep their 48 x 32 size; only the canvas around them grows.
    const auto withCanvas = [&file](quint32 side) {
        QByteArray sized = file;
        for (int field : {24, 27}) // width and height less one, 24 bits each
            for (int byte = 0; byte < 3; ++byte)
                sized[field + byte] = char((side - 1) >> (8 * byte));
        return bytesOf(sized);
    };
    Result<FrameStream> giant = FrameStream::openBytes(withCanvas(9000));
    QVERIFY(giant.ok());
    QCOMPARE(giant->width(), 9000);
    QCOMPARE(giant->frameCount(), 5u);
    // Each side fits its 24-bit field, but the product, 10,000,000,000 pixels, is more than 32
    // bits can hold.
    Result<FrameStream> tooLarge = FrameStream::openBytes(withCanvas(100000));
    QVERIFY(!tooLarge.ok());
    QCOMPARE(tooLarge.failure().error, ImagingError::TooLarge);
}

QTEST_GUILESS_MAIN(TestWebp)
#include "tst_webp.moc"
