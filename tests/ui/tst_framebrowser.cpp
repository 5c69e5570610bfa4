/*
 * Checks that a frame composed for one file is not delivered once the browser has moved on to
 * another. Both files are browsed without running the event loop in between, so the frame of the
 * first is still waiting when the second takes over.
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
};

void TestFrameBrowser::framesOfTheFileBrowsedBeforeAreDropped() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString before = folder.filePath("before.gif");
    const QString after = folder.filePath("after.gif");
    framesmith::testing::FixtureGif afterGif = solidFramesGif(8, 8, 2);
    // Flipping all 24 colour bits always gives a different colour, so a frame 0 of the wrong file
    // is recognised by its pixels.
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
    QCOMPARE(shown.front().pixel(4, 4) & 0xffffffu, afterColour);
    // A stale frame could also arrive after the right one, so the loop runs a little longer before
    // the count is checked again.
    QTest::qWait(50);
    QCOMPARE(shown.size(), 1);
}

QTEST_MAIN(TestFrameBrowser)
#include "tst_framebrowser.moc"
