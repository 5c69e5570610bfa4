// Random access stays cheap and bounded: a walk from the last frame to the first composes each frame about
// once (not once per step), and the canvases held stay within the budget whatever the order.
#include "AnimationDecoder.h"
#include "GifFixture.h"
#include "RandomAccessFrames.h"

#include <QTemporaryDir>
#include <QTest>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

RandomAccessFrames openFrames(const QString& path, const DecodeLimits& limits) {
    Result<std::unique_ptr<AnimationDecoder>> decoder = openAnimation(path.toStdString(), limits);
    return RandomAccessFrames(std::move(decoder.value()), limits);
}

} // namespace

class TestRandomAccess : public QObject {
    Q_OBJECT

  private slots:
    void descendingCostsAboutAsMuchAsAscending_data();
    void descendingCostsAboutAsMuchAsAscending();
    void aFewCanvasesStillSpareAStepBack_data();
    void aFewCanvasesStillSpareAStepBack();
    void forwardWalkKeepsOnlyTheLastFrame();
    void aFramePastTheEndIsRefused();
};

void TestRandomAccess::descendingCostsAboutAsMuchAsAscending_data() {
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<std::size_t>("cacheBytes");
    QTest::addColumn<double>("passes");
    const std::size_t canvas = 8 * 8 * 4;
    // With room for sqrt(N) checkpoints and as many recent frames: one pass to lay the checkpoints, one more
    // in steps from them. With less room the steps grow longer than the recent frames kept, and the walk
    // costs a few passes, still far from one pass per frame.
    QTest::newRow("400 frames, default budget") << 400 << DecodeLimits{}.maxCachedBytes << 2.0;
    QTest::newRow("2000 frames, default budget") << 2000 << DecodeLimits{}.maxCachedBytes << 2.0;
    QTest::newRow("400 frames, room for 24 canvases") << 400 << 24 * canvas << 4.0;
    QTest::newRow("2000 frames, room for 60 canvases") << 2000 << 60 * canvas << 4.0;
}

void TestRandomAccess::descendingCostsAboutAsMuchAsAscending() {
    QFETCH(int, frameCount);
    QFETCH(std::size_t, cacheBytes);
    QFETCH(double, passes);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("frames.gif"));
    QVERIFY(writeFixtureGif(solidFramesGif(8, 8, frameCount), path));
    DecodeLimits limits;
    limits.maxCachedBytes = cacheBytes;

    RandomAccessFrames ascending = openFrames(path, limits);
    for (std::uint32_t index = 0; index < std::uint32_t(frameCount); ++index)
        QVERIFY(ascending.frame(index).ok());
    QCOMPARE(ascending.framesComposed(), std::uint64_t(frameCount));

    RandomAccessFrames descending = openFrames(path, limits);
    for (std::uint32_t index = std::uint32_t(frameCount); index-- > 0;) {
        Result<const Canvas*> composed = descending.frame(index);
        QVERIFY(composed.ok());
        const Canvas& frame = *composed.value();
        QCOMPARE(frame.row(0)[4 * (index % 8) + 2],
                 std::uint8_t(255 - (index + 1) % 256)); // the frame's marker
    }
    const std::uint64_t bound = std::uint64_t(passes * frameCount) + descending.checkpointSpacing();
    QVERIFY2(
        descending.framesComposed() <= bound,
        qPrintable(
            QStringLiteral("%1 composed for %2 frames").arg(descending.framesComposed()).arg(frameCount)));
    QVERIFY(descending.heldCanvasBytes() <= cacheBytes);
    QVERIFY(ascending.heldCanvasBytes() <= cacheBytes);
}

void TestRandomAccess::aFewCanvasesStillSpareAStepBack_data() {
    QTest::addColumn<std::size_t>("canvases");
    QTest::addColumn<std::uint64_t>("maxComposed");
    // Beyond the decoder's own two canvases: one checkpoint halfway, or one and a recent frame, or two
    // checkpoints a third of the way apart.
    QTest::newRow("room for one canvas") << std::size_t(3) << std::uint64_t(20);
    QTest::newRow("room for two") << std::size_t(4) << std::uint64_t(20);
    QTest::newRow("room for three") << std::size_t(5) << std::uint64_t(14);
}

// A big canvas leaves room for few canvases, but one step back from the last frame must not compose the whole
// animation again from frame 0.
void TestRandomAccess::aFewCanvasesStillSpareAStepBack() {
    QFETCH(std::size_t, canvases);
    QFETCH(std::uint64_t, maxComposed);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("frames.gif"));
    QVERIFY(writeFixtureGif(solidFramesGif(64, 64, 40), path));
    DecodeLimits limits;
    limits.maxCachedBytes = canvases * 64 * 64 * 4;
    RandomAccessFrames frames = openFrames(path, limits);
    QVERIFY(frames.frame(39).ok());
    const std::uint64_t composedBefore = frames.framesComposed();
    Result<const Canvas*> composed = frames.frame(38);
    QVERIFY(composed.ok());
    const Canvas& frame = *composed.value();
    QCOMPARE(frame.row(0)[4 * 38 + 2], std::uint8_t(255 - 39)); // frame 38's marker
    QVERIFY2(frames.framesComposed() - composedBefore <= maxComposed,
             qPrintable(QStringLiteral("%1 composed").arg(frames.framesComposed() - composedBefore)));
    QVERIFY(frames.heldCanvasBytes() <= limits.maxCachedBytes);
}

// A split encodes every frame on one walk forward and then writes them from the last one down: the walk keeps
// the checkpoints and the last frame only, and gives the same frames as random access.
void TestRandomAccess::forwardWalkKeepsOnlyTheLastFrame() {
    constexpr int frameCount = 100;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("frames.gif"));
    QVERIFY(writeFixtureGif(solidFramesGif(8, 8, frameCount), path));
    RandomAccessFrames frames = openFrames(path, DecodeLimits{});
    for (std::uint32_t index = 0; index < frameCount; ++index) {
        Result<const Canvas*> composed = frames.frameOnForwardWalk(index);
        QVERIFY(composed.ok());
        const Canvas& frame = *composed.value();
        QCOMPARE(frame.row(0)[4 * (index % 8) + 2], std::uint8_t(255 - (index + 1))); // the frame's marker
    }
    const std::size_t canvasBytes = 8 * 8 * 4;
    const std::size_t checkpoints = (frameCount - 1) / frames.checkpointSpacing();
    QCOMPARE(frames.heldCanvasBytes(), (checkpoints + 1) * canvasBytes);
    const std::uint64_t composedBefore = frames.framesComposed();
    Result<const Canvas*> last = frames.frame(frameCount - 1);
    QVERIFY(last.ok());
    QCOMPARE(last.value()->row(0)[4 * 3 + 2], std::uint8_t(255 - frameCount));
    QCOMPARE(frames.framesComposed(), composedBefore);
}

// Asked for a frame past the last, random access answers FrameOutOfRange without composing, and the frames
// it holds stay as they were.
void TestRandomAccess::aFramePastTheEndIsRefused() {
    constexpr int frameCount = 20;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("frames.gif"));
    QVERIFY(writeFixtureGif(solidFramesGif(8, 8, frameCount), path));
    RandomAccessFrames frames = openFrames(path, DecodeLimits{});
    QVERIFY(frames.frame(frameCount - 1).ok());
    const std::uint64_t composedBefore = frames.framesComposed();
    for (const std::uint32_t past : {std::uint32_t(frameCount), std::uint32_t(-1)}) {
        QCOMPARE(frames.frame(past).failure().error, ImagingError::FrameOutOfRange);
        QCOMPARE(frames.frameOnForwardWalk(past).failure().error, ImagingError::FrameOutOfRange);
        QCOMPARE(frames.frameInPassing(past).failure().error, ImagingError::FrameOutOfRange);
    }
    QCOMPARE(frames.framesComposed(), composedBefore);
    Result<const Canvas*> last = frames.frame(frameCount - 1);
    QVERIFY(last.ok());
    QCOMPARE(last.value()->row(0)[4 * 3 + 2], std::uint8_t(255 - frameCount));
    QCOMPARE(frames.framesComposed(), composedBefore);
}

QTEST_GUILESS_MAIN(TestRandomAccess)
#include "tst_randomaccess.moc"
