// Frames composed off the caller's thread, and the deferred choice of a frame that lets a window use them.
#include "BackgroundFrames.h"
#include "CanvasImage.h"
#include "FramesAhead.h"
#include "GifFixture.h"
#include "Image.h"
#include "ImageEncoders.h"
#include "WorkerPool.h"

#include <QDeadlineTimer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace framesmith::imaging;

namespace {

// What the thread delivered, waited for from the test's thread.
class Deliveries {
  public:
    // The returned closure keeps a bare pointer to this object, so a Deliveries must outlive the
    // BackgroundFrames it is given to. The tests get this by declaring it first, which makes it
    // the last to be destroyed.
    BackgroundFrames::Deliver sink() {
        return [this](BackgroundFrames::Composed composed) {
            const std::lock_guard lock(mutex_);
            received_.push_back(std::move(composed));
            arrived_.notify_all();
        };
    }

    // Gives a copy of everything received since the start, so count is a running total: after one
    // answer, waitFor(3) waits for two more. After 20 seconds it returns whatever has come, which
    // is why callers check the size before indexing. With a count of 0 the condition already holds
    // and it returns at once.
    std::vector<BackgroundFrames::Composed> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return received_.size() >= count; });
        return received_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<BackgroundFrames::Composed> received_;
};

// The reference for the tests: the same frame composed through Image on the calling thread. A
// refused selection gives a null image, which does not compare equal to a real frame.
QImage composedByImage(const QString& path, std::uint32_t index) {
    Image image = Image::load(path.toStdString());
    if (!image.selectActiveFrame(frameDimensionTime, index))
        return {};
    return copyToImage(*image.activeFrame());
}

} // namespace

class TestBackgroundFrames : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function, so each starts with its own folder and a fresh
    // 40 x 20 file whose frames are numbered 0 to 4.
    void init();

    void framesAndThumbnailsMatchTheImage();
    void unreadableFileIsAnsweredWithItsReason();
    void stopsWithRequestsPending();
    void deferredFrameIsComposedWhenNeeded();
    void framesAheadComeInPlayingOrder();

  private:
    WorkerPool pool_{2};
    std::unique_ptr<QTemporaryDir> folder_;
    QString gif_;
};

void TestBackgroundFrames::init() {
    folder_ = std::make_unique<QTemporaryDir>();
    gif_ = folder_->filePath("five.gif");
    QVERIFY(framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(40, 20, 5), gif_));
}

void TestBackgroundFrames::framesAndThumbnailsMatchTheImage() {
    Deliveries deliveries;
    BackgroundFrames frames(pool_, gif_.toStdString(), deliveries.sink());
    frames.requestFrame(3);
    // Waiting here, before more is asked for, keeps this answer apart from the two requested
    // below.
    const auto first = deliveries.waitFor(1);
    QCOMPARE(first.size(), std::size_t(1));
    QCOMPARE(first[0].index, 3u);
    QVERIFY(!first[0].thumbnail);
    QCOMPARE(first[0].image, composedByImage(gif_, 3));

    frames.requestThumbnail(4, QSize(10, 10));
    frames.requestFrame(1);
    const auto all = deliveries.waitFor(3);
    QCOMPARE(all.size(), std::size_t(3));
    for (const auto& composed : all)
        QCOMPARE(composed.failure.error, ImagingError::None);
    // The order in which the last two answers arrive is not relied on; the thumbnail flag tells
    // them apart.
    const auto& thumbnail = all[1].thumbnail ? all[1] : all[2];
    const auto& whole = all[1].thumbnail ? all[2] : all[1];
    QCOMPARE(thumbnail.index, 4u);
    // The size asked for is a box to fit in, not the result: 40 x 20 scaled by a quarter is 10 x
    // 5.
    QCOMPARE(thumbnail.image.size(), QSize(10, 5));
    QCOMPARE(whole.index, 1u);
    QCOMPARE(whole.image, composedByImage(gif_, 1));
}

void TestBackgroundFrames::unreadableFileIsAnsweredWithItsReason() {
    Deliveries deliveries;
    // Construction has no result to check, so the missing file shows up as the answer to a
    // request: a null image with the reason beside it.
    BackgroundFrames frames(pool_, folder_->filePath("gone.gif").toStdString(), deliveries.sink());
    frames.requestFrame(0);
    const auto answered = deliveries.waitFor(1);
    QCOMPARE(answered.size(), std::size_t(1));
    QVERIFY(answered[0].image.isNull());
    QCOMPARE(answered[0].failure.error, ImagingError::FileNotFound);
}

void TestBackgroundFrames::stopsWithRequestsPending() {
    Deliveries deliveries;
    {
        // The inner scope destroys the composer while thumbnails may still be outstanding;
        // deliveries stands outside it so that what arrived can be read afterwards.
        BackgroundFrames frames(pool_, gif_.toStdString(), deliveries.sink());
        for (std::uint32_t index = 0; index < 5; ++index)
            frames.requestThumbnail(index, QSize(8, 8));
    }
    // Whatever was served before the end is whole; the rest is dropped, not delivered late.
    for (const auto& composed : deliveries.waitFor(0))
        QVERIFY(!composed.image.isNull());
}

void TestBackgroundFrames::deferredFrameIsComposedWhenNeeded() {
    Image image = Image::load(gif_.toStdString());
    QVERIFY(image.deferActiveFrame(frameDimensionTime, 2).ok());
    QCOMPARE(image.activeFrameIndex(), 2u);
    // With five frames, 5 is the first index out of range. The refusal must leave the earlier
    // choice of frame 2 standing.
    QCOMPARE(image.deferActiveFrame(frameDimensionTime, 5).error, ImagingError::FrameOutOfRange);
    QCOMPARE(image.activeFrameIndex(), 2u);
    const QString saved = folder_->filePath("deferred.png");
    // Saving is the first step here that needs the pixels of frame 2, so the file written shows
    // whether the deferred frame was composed. The read picture is converted because QImage's
    // comparison also looks at the pixel format.
    QVERIFY(image.save(saved.toStdString(), &pngEncoder()).ok());
    QCOMPARE(QImageReader(saved).read().convertToFormat(QImage::Format_RGBA8888), composedByImage(gif_, 2));
    // A frame chosen at once afterwards replaces the deferred one.
    QVERIFY(image.deferActiveFrame(frameDimensionTime, 4).ok());
    // Frame 4 is still pending at this point; had it survived the selection, the comparison below
    // would see it instead of frame 0.
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 0).ok());
    QCOMPARE(copyToImage(*image.activeFrame()), composedByImage(gif_, 0));
    QCOMPARE(Image().deferActiveFrame(frameDimensionTime, 0).error, ImagingError::NoImage);
}

void TestBackgroundFrames::framesAheadComeInPlayingOrder() {
    // Only frame 2 gets its own delay, 30 hundredths or 0.3 seconds, so that a delay paired with
    // the wrong frame shows in the list.
    framesmith::testing::FixtureGif gif = framesmith::testing::solidFramesGif(12, 6, 3);
    gif.frames[2].delayCentiseconds = 30;
    const QString looped = folder_->filePath("twice.gif");
    QVERIFY(framesmith::testing::writeFixtureGif(gif, looped, 1)); // plays twice
    FramesAhead frames(
        pool_, looped.toStdString(), 1, [] {}, 2);
    std::vector<std::uint32_t> order;
    std::vector<double> delays;
    // take() may have nothing to give yet, so the loop polls; the deadline turns a run that never
    // ends into a failed comparison instead of a hang.
    QDeadlineTimer deadline(20000);
    while (!frames.ended() && !deadline.hasExpired()) {
        if (std::optional<FramesAhead::Frame> frame = frames.take()) {
            QCOMPARE(frame->image, composedByImage(looped, frame->index));
            order.push_back(frame->index);
            delays.push_back(frame->delaySeconds);
        }
    }
    // Starting at frame 1, the first play gives 1 and 2, and the second 0, 1 and 2: five frames,
    // with no third play after them.
    QCOMPARE(order, (std::vector<std::uint32_t>{1, 2, 0, 1, 2}));
    QCOMPARE(delays, (std::vector<double>{0.1, 0.3, 0.1, 0.1, 0.3}));
    QVERIFY(!frames.failure());
}

QTEST_GUILESS_MAIN(TestBackgroundFrames)
#include "tst_backgroundframes.moc"
