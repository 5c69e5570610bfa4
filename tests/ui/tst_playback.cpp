#include "GifFixture.h"
#include "Image.h"
#include "ManualClock.h"
#include "Playback.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using framesmith::testing::ManualClock;
using framesmith::ui::Playback;

namespace {

// Three frames, delays 0, 1 and 25 centiseconds, with the given loop count.
QString threeFrames(const QTemporaryDir& folder, std::optional<int> loopCount) {
    framesmith::testing::FixtureGif gif = framesmith::testing::solidFramesGif(8, 6, 3);
    const int delays[] = {0, 1, 25};
    for (std::size_t frame = 0; frame < gif.frames.size(); ++frame)
        gif.frames[frame].delayCentiseconds = delays[frame];
    const QString path = folder.filePath("three.gif");
    return framesmith::testing::writeFixtureGif(gif, path, loopCount) ? path : QString();
}

} // namespace

class TestPlayback : public QObject {
    Q_OBJECT

  private slots:
    void playsAtPlayedDelaysAsOftenAsTheLoopCountSays_data();
    void playsAtPlayedDelaysAsOftenAsTheLoopCountSays();
    void stopKeepsTheClockQuiet();
    void lateWakesDoNotDelayTheFramesAfter_data();
    void lateWakesDoNotDelayTheFramesAfter();
    void unreadableFileEndsWithItsReason();
};

void TestPlayback::playsAtPlayedDelaysAsOftenAsTheLoopCountSays_data() {
    QTest::addColumn<std::optional<int>>("loopCount");
    QTest::addColumn<std::uint32_t>("first");
    QTest::addColumn<QList<std::uint32_t>>("frames");
    QTest::addColumn<bool>("openedAlready");
    // NETSCAPE2.0 loop count n plays n + 1 times in browsers; without it once.
    QTest::newRow("no loop count: once")
        << std::optional<int>() << 0u << QList<std::uint32_t>{0, 1, 2} << false;
    QTest::newRow("loop count 1: twice")
        << std::optional(1) << 0u << QList<std::uint32_t>{0, 1, 2, 0, 1, 2} << false;
    QTest::newRow("from the shown frame")
        << std::optional(1) << 1u << QList<std::uint32_t>{1, 2, 0, 1, 2} << false;
    // Every play streams the window's open of the file: gone from the disk meanwhile, it still plays.
    QTest::newRow("from the window's open, the file gone")
        << std::optional(1) << 1u << QList<std::uint32_t>{1, 2, 0, 1, 2} << true;
}

void TestPlayback::playsAtPlayedDelaysAsOftenAsTheLoopCountSays() {
    QFETCH(std::optional<int>, loopCount);
    QFETCH(std::uint32_t, first);
    QFETCH(QList<std::uint32_t>, frames);
    QFETCH(bool, openedAlready);
    QTemporaryDir folder;
    const QString gif = threeFrames(folder, loopCount);
    QVERIFY(!gif.isEmpty());
    std::unique_ptr<framesmith::imaging::AnimationDecoder> opened;
    if (openedAlready) {
        opened = framesmith::imaging::Image::load(gif.toStdString()).twinDecoder();
        QVERIFY(opened != nullptr);
        QVERIFY(QFile::remove(gif));
    }
    ManualClock clock;
    Playback playback(clock);
    QList<std::uint32_t> shown;
    QList<std::chrono::milliseconds> delays;
    QObject::connect(&playback, &Playback::frameShown, [&](std::uint32_t index, const QImage& frame) {
        QCOMPARE(frame.size(), QSize(8, 6));
        shown << index;
    });
    QSignalSpy ended(&playback, &Playback::ended);
    playback.start(gif.toStdString(), first, std::move(opened));
    while (ended.isEmpty()) {
        // Each frame waits for the clock, which is asked for that frame's delay.
        QTRY_VERIFY(clock.pending || !ended.isEmpty());
        if (!clock.pending)
            break;
        delays << *clock.pending;
        const qsizetype before = shown.size();
        clock.elapse();
        QTRY_VERIFY(shown.size() > before || !ended.isEmpty());
    }
    QCOMPARE(shown, frames);
    // 0 and 10 ms play as 100 ms, as in browsers; 250 ms as stored.
    QList<std::chrono::milliseconds> expected;
    for (std::uint32_t frame : frames)
        expected << (frame == 2 ? 250ms : 100ms);
    QCOMPARE(delays, expected);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.front().front().toString(), QString());
    QVERIFY(!playback.playing());
}

void TestPlayback::stopKeepsTheClockQuiet() {
    QTemporaryDir folder;
    const QString gif = threeFrames(folder, 0); // for ever
    ManualClock clock;
    Playback playback(clock);
    QSignalSpy shown(&playback, &Playback::frameShown);
    playback.start(gif.toStdString(), 0);
    QTRY_COMPARE(shown.size(), 1);
    for (int step = 0; step < 7; ++step) {
        clock.elapse();
        QTRY_COMPARE(shown.size(), step + 2);
    }
    QCOMPARE(shown.back().front().value<std::uint32_t>(), 1u);
    playback.stop();
    QVERIFY(!clock.pending);
    QVERIFY(!playback.playing());
    QTest::qWait(20);
    QCOMPARE(shown.size(), 8);
}

void TestPlayback::lateWakesDoNotDelayTheFramesAfter_data() {
    QTest::addColumn<int>("delayCentiseconds");
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("firstAsked");
    QTest::addColumn<int>("thenAsked");
    // Every wake late by the machine's usual 1-3 ms: the next frame is asked for that much sooner.
    QTest::newRow("20 ms, 1 ms late") << 2 << 1 << 20 << 19;
    QTest::newRow("100 ms, 3 ms late") << 10 << 3 << 100 << 97;
    QTest::newRow("on time") << 4 << 0 << 40 << 40;
    // Later than a whole frame: the animation's clock starts again rather than rushing the frames after.
    QTest::newRow("a frame and more late") << 2 << 25 << 20 << 20;
}

// Over a hundred frames of an endless animation, the frames keep the animation's own pace whatever the wakes'
// delays: a fixed error per frame would add up to a hundred of it.
void TestPlayback::lateWakesDoNotDelayTheFramesAfter() {
    QFETCH(int, delayCentiseconds);
    QFETCH(int, lateMs);
    QFETCH(int, firstAsked);
    QFETCH(int, thenAsked);
    QTemporaryDir folder;
    framesmith::testing::FixtureGif gif = framesmith::testing::solidFramesGif(4, 4, 3);
    for (auto& frame : gif.frames)
        frame.delayCentiseconds = delayCentiseconds;
    const QString path = folder.filePath("steady.gif");
    QVERIFY(framesmith::testing::writeFixtureGif(gif, path, 0));
    ManualClock clock;
    Playback playback(clock);
    QSignalSpy shown(&playback, &Playback::frameShown);
    playback.start(path.toStdString(), 0);
    QTRY_VERIFY(clock.pending.has_value());
    const ManualClock::Instant start = clock.now();
    QCOMPARE(*clock.pending, std::chrono::milliseconds(firstAsked));
    const int frameMs = delayCentiseconds * 10;
    const int frames = 100;
    for (int frame = 1; frame < frames; ++frame) {
        clock.elapse(std::chrono::milliseconds(lateMs));
        QTRY_VERIFY(clock.pending.has_value());
        QCOMPARE(*clock.pending, std::chrono::milliseconds(thenAsked));
    }
    // The last frame shown came when the animation's clock said, late only by the last wake's delay.
    const auto playedFor = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
    const int expected =
        lateMs >= frameMs ? (frames - 1) * (frameMs + lateMs) : (frames - 1) * frameMs + lateMs;
    QCOMPARE(int(playedFor.count()), expected);
    QCOMPARE(shown.size(), frames);
}

void TestPlayback::unreadableFileEndsWithItsReason() {
    QTemporaryDir folder;
    ManualClock clock;
    Playback playback(clock);
    QSignalSpy ended(&playback, &Playback::ended);
    playback.start(folder.filePath("gone.gif").toStdString(), 0);
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(!ended.front().front().toString().isEmpty());
    QVERIFY(!playback.playing());
}

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
