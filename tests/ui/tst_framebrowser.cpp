/*
 * Tests FrameBrowser against generated GIFs: that a frame composed for an earlier file is not
 * delivered after switching to another, and that thumbnails are dropped to keep memory bounded.
 * Both tests call browse() and then listFrames() before asking for anything. Results arrive
 * through the event loop, so the tests decide when by running it or holding it back.
 */
#include "FrameBrowser.h"
#include "GifFixture.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using framesmith::testing::fixturePaletteColour;
using framesmith::testing::solidFramesGif;
using framesmith::ui::FrameBrowser;

class TestFrameBrowser : public QObject {
    Q_OBJECT

  private slots:
    void framesOfTheFileBrowsedBeforeAreDropped();
    void thumbnailsStayWithinTheirBound();
};

void TestFrameBrowser::framesOfTheFileBrowsedBeforeAreDropped() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString before = folder.filePath("before.gif");
    const QString after = folder.filePath("after.gif");
    framesmith::testing::FixtureGif afterGif = solidFramesGif(8, 8, 2);
    // Inverting all colour bits makes frame 0 of the two files differ for certain; the frame
    // number is the same in both, so only the colour tells them apart.
    const std::uint32_t afterColour = fixturePaletteColour(0) ^ 0xffffffu;
    afterGif.globalPalette[0] = afterColour;
    QVERIFY(framesmith::testing::writeFixtureGif(solidFramesGif(8, 8, 2), before));
    QVERIFY(framesmith::testing::writeFixtureGif(afterGif, after));
    QListWidget frameList;
    FrameBrowser browser(frameList, {});
    QList<QImage> shown;
    connect(&browser, &FrameBrowser::frameComposed, this,
            [&shown](std::uint32_t, const QImage& frame) { shown << frame; });

    browser.browse(before);
    browser.listFrames(2);
    browser.awaitFrame(0);
    // Time for the thread to compose the frame and post it; without the message loop it is not delivered yet.
    QThread::msleep(300);
    browser.browse(after);
    browser.listFrames(2);
    browser.awaitFrame(0);

    QTRY_COMPARE(shown.size(), 1);
    // The mask drops the alpha byte, which the palette colour lacks.
    QCOMPARE(shown.front().pixel(4, 4) & 0xffffffu, afterColour);
    // Gives a late frame of the first file time to turn up.
    QTest::qWait(50);
    QCOMPARE(shown.size(), 1);
}

void TestFrameBrowser::thumbnailsStayWithinTheirBound() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("long.gif");
    constexpr std::uint32_t frames = 400;
    QVERIFY(framesmith::testing::writeFixtureGif(solidFramesGif(320, 200, frames), path));
    QListWidget frameList;
    frameList.resize(400, 600);
    frameList.show();
    FrameBrowser browser(frameList, {});
    browser.browse(path);
    browser.listFrames(frames);
    // Wide enough for the largest thumbnails, which a few hundred rows would hold past the bound.
    const QSize size = browser.thumbnailSize();
    // Guards the test itself: if all thumbnails fitted within the bound, the loop would prove
    // nothing.
    QVERIFY(qsizetype(size.width()) * size.height() * 4 * frames > FrameBrowser::thumbnailBytesKept);
    // Stops at 40 places, rows 0 to 390, checking the bound after each new thumbnail has arrived.
    for (std::uint32_t row = 0; row < frames; row += 10) {
        frameList.scrollToItem(frameList.item(int(row)), QAbstractItemView::PositionAtTop);
        browser.requestThumbnailsInView();
        QTRY_VERIFY(!frameList.item(int(row))->icon().isNull());
        QVERIFY(browser.thumbnailBytes() <= FrameBrowser::thumbnailBytesKept);
    }
    // Row 0 had its icon at the first stop, so its absence now shows that it was dropped.
    QVERIFY(frameList.item(0)->icon().isNull());
}

QTEST_MAIN(TestFrameBrowser)
#include "tst_framebrowser.moc"
