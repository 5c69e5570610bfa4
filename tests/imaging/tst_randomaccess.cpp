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
        ascending.frame(index);
    QCOMPARE(ascending.framesComposed(), std::uint64_t(frameCount));

    RandomAccessFrames descending = openFrames(path, limits);
    for (std::uint32_t index = std::uint32_t(frameCount); index-- > 0;) {
        const Canvas& frame = descending.frame(index);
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

QTEST_GUILESS_MAIN(TestRandomAccess)
#include "tst_randomaccess.moc"
