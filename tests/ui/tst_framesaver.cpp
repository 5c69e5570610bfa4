/*
 * Checks that saving a frame refuses to overwrite a GIF in use as a source, while another target
 * is written normally. Each row creates two fixture GIFs, loads one as the shown file, lists the
 * other among the run's sources, then saves one frame to the named target. A refused save must be
 * reported as failed and leave the file's bytes as they were; a permitted one must hold the chosen
 * frame's colour.
 */
#include "EncoderClsid.h"
#include "FilePaths.h"
#include "FrameSaver.h"
#include "GifFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace imaging = framesmith::imaging;
using framesmith::ui::FrameSaver;
using framesmith::ui::RunReport;
using framesmith::ui::toFileSystemPath;

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFrameSaver : public QObject {
    Q_OBJECT

  private slots:
    void neverWritesOverASource_data();
    void neverWritesOverASource();
};

void TestFrameSaver::neverWritesOverASource_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("written");
    QTest::newRow("the file shown") << "shown.gif" << false;
    // The window's split names its files after the saver was made: the saver must see them, not a copy.
    QTest::newRow("a file of the split") << "split.gif" << false;
    QTest::newRow("a file of neither") << "frame.png" << true;
}

void TestFrameSaver::neverWritesOverASource() {
    QFETCH(QString, target);
    QFETCH(bool, written);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString shown = folder.filePath("shown.gif");
    const QString split = folder.filePath("split.gif");
    for (const QString& gif : {shown, split})
        QVERIFY(framesmith::testing::writeFixtureGif(framesmith::testing::solidFramesGif(4, 4, 2), gif));
    imaging::Image image = imaging::Image::load(toFileSystemPath(shown));
    imaging::Guid pngEncoder;
    QVERIFY(framesmith::ui::FindEncoderClsid("image/png", pngEncoder) >= 0);
    imaging::SourceFiles runSources;
    FrameSaver saver(image, pngEncoder, runSources);
    saver.setShownFile(toFileSystemPath(shown));
    // Added only once the saver exists: a saver that copied the list when constructed would miss
    // split.gif and fail that row.
    runSources.add(toFileSystemPath(split));

    const QString path = folder.filePath(target);
    const QByteArray before = contentsOf(path);
    // Index 1 is the second of the fixture's two frames; the callback selects it on the same image
    // object the saver was given.
    const RunReport report =
        saver.saveFrames({{1, QDir::toNativeSeparators(path)}}, [&image](std::uint32_t frameIndex) {
            QVERIFY(image.selectActiveFrame(imaging::frameDimensionTime, frameIndex));
        });

    QCOMPARE(report.anyFailed(), !written);
    // The mask drops alpha and keeps red, green and blue, so 0xff112233 would compare as 0x112233.
    if (written)
        QCOMPARE(QImage(path).pixel(0, 0) & 0xffffffu, framesmith::testing::fixturePaletteColour(1));
    else
        QCOMPARE(contentsOf(path), before);
}

QTEST_GUILESS_MAIN(TestFrameSaver)
#include "tst_framesaver.moc"
