#include "FramePreview.h"

#include <QTest>
#include <QWheelEvent>

#include <optional>

namespace {

// A frame of two opaque pixels side by side, red and blue, over a transparent second row.
QImage redBlueOverClear() {
    QImage frame(2, 2, QImage::Format_RGBA8888);
    frame.fill(Qt::transparent);
    frame.setPixelColor(0, 0, Qt::red);
    frame.setPixelColor(1, 0, Qt::blue);
    return frame;
}

QImage grabbed(FramePreview& preview) {
    return preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestFramePreview : public QObject {
    Q_OBJECT

  private slots:
    void placement_data();
    void placement();
    void readoutKeepsOffASmallFrame_data();
    void readoutKeepsOffASmallFrame();
    void readoutShortensBesideASmallFrame();
    void zoomSteps();
    void ctrlWheelZooms();
    void enlargedPixelsStaySharp();
    void transparencyShowsCheckerboard();
    void dragMovesAZoomedFrame();
};

void TestFramePreview::placement_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<std::optional<double>>("zoom");
    QTest::addColumn<QRect>("placed");
    const std::optional<double> fit;
    // The area is 100 x 50 at 10,20.
    QTest::newRow("fits: own size, centred") << QSize(40, 30) << fit << QRect(40, 30, 40, 30);
    QTest::newRow("too wide: proportions kept") << QSize(400, 100) << fit << QRect(10, 32, 100, 25);
    QTest::newRow("too tall: proportions kept") << QSize(50, 500) << fit << QRect(57, 20, 5, 50);
    QTest::newRow("a sliver stays") << QSize(1000, 1) << fit << QRect(10, 44, 100, 1);
    QTest::newRow("zoomed in past the area")
        << QSize(40, 30) << std::optional(4.0) << QRect(-20, -15, 160, 120);
    QTest::newRow("1:1 of a large frame")
        << QSize(400, 100) << std::optional(1.0) << QRect(-140, -5, 400, 100);
    QTest::newRow("nothing to place") << QSize() << fit << QRect();
}

void TestFramePreview::placement() {
    QFETCH(QSize, frame);
    QFETCH(std::optional<double>, zoom);
    QFETCH(QRect, placed);
    QCOMPARE(FramePreview::placement(frame, QRect(10, 20, 100, 50), zoom), placed);
}

void TestFramePreview::readoutKeepsOffASmallFrame_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("corner");
    // A box of 100 x 20 in an area of 300 x 200, six pixels in from its edges.
    QTest::newRow("clear of the lower left corner") << QRect(120, 20, 60, 60) << QPoint(6, 174);
    QTest::newRow("low on the left: lower right") << QRect(0, 150, 60, 50) << QPoint(194, 174);
    QTest::newRow("along the bottom: upper left") << QRect(0, 120, 300, 80) << QPoint(6, 6);
    QTest::newRow("covering least on the upper right") << QRect(0, 20, 200, 180) << QPoint(194, 6);
    // Where every corner covers as much, the lower left one.
    QTest::newRow("fills the area") << QRect(0, 0, 300, 200) << QPoint(6, 174);
    QTest::newRow("no frame") << QRect() << QPoint(6, 174);
}

void TestFramePreview::readoutKeepsOffASmallFrame() {
    QFETCH(QRect, frame);
    QFETCH(QPoint, corner);
    QCOMPARE(FramePreview::readoutPlacement(QSize(100, 20), QRect(0, 0, 300, 200), frame),
             QRect(corner, QSize(100, 20)));
}

void TestFramePreview::readoutShortensBesideASmallFrame() {
    FramePreview preview;
    preview.resize(360, 110);
    QImage frame(100, 100, QImage::Format_RGBA8888);
    frame.fill(Qt::red);
    preview.showFrame(frame);
    // Wider than the room either side of the frame; its number alone is not.
    preview.setReadout(
        QStringLiteral("Frame 5 / 30 \u00B7 40 ms \u00B7 160x120 \u00B7 a long tail to shorten"));
    const QImage shown = grabbed(preview);
    const QRect placed = FramePreview::placement(frame.size(), preview.rect(), std::nullopt);
    for (int y = placed.top(); y <= placed.bottom(); ++y)
        for (int x = placed.left(); x <= placed.right(); ++x)
            QCOMPARE(shown.pixelColor(x, y), QColor(Qt::red));
    // It is shown beside the frame instead.
    bool drawn = false;
    for (int x = 0; x < placed.left() && !drawn; ++x)
        drawn = shown.pixelColor(x, preview.height() - 10) != shown.pixelColor(0, 0);
    QVERIFY(drawn);
}

void TestFramePreview::zoomSteps() {
    FramePreview preview;
    preview.resize(100, 50);
    preview.showFrame(QImage(400, 100, QImage::Format_RGBA8888));
    QCOMPARE(preview.scale(), 0.25);
    // From the fitted quarter, the steps of image viewers, and back to fitting.
    QList<double> steps;
    for (int step = 0; step < 4; ++step) {
        preview.zoomIn();
        steps << preview.scale();
    }
    QCOMPARE(steps, (QList<double>{1.0 / 3, 0.5, 2.0 / 3, 1.0}));
    preview.zoomOut();
    QCOMPARE(preview.scale(), 2.0 / 3);
    preview.fitToPanel();
    QCOMPARE(preview.zoom(), std::nullopt);
    QCOMPARE(preview.scale(), 0.25);
    preview.showActualSize();
    QCOMPARE(preview.scale(), 1.0);
    // A new frame keeps the zoom the user chose.
    preview.showFrame(QImage(10, 10, QImage::Format_RGBA8888));
    QCOMPARE(preview.scale(), 1.0);
    for (int step = 0; step < 30; ++step)
        preview.zoomIn();
    QCOMPARE(preview.scale(), 32.0);
}

void TestFramePreview::ctrlWheelZooms() {
    FramePreview preview;
    preview.resize(100, 50);
    preview.showFrame(QImage(10, 10, QImage::Format_RGBA8888));
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(50, 25), preview.mapToGlobal(QPointF(50, 25)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&preview, &event);
    };
    wheel(120, Qt::NoModifier);
    QCOMPARE(preview.scale(), 1.0);
    wheel(120, Qt::ControlModifier);
    QCOMPARE(preview.scale(), 1.5);
    wheel(-120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    QCOMPARE(preview.scale(), 2.0 / 3);
}

void TestFramePreview::enlargedPixelsStaySharp() {
    FramePreview preview;
    preview.resize(40, 40);
    preview.showFrame(redBlueOverClear());
    preview.zoomIn(); // 1.5
    preview.zoomIn(); // 2
    preview.zoomIn(); // 3
    preview.zoomIn(); // 4
    QCOMPARE(preview.scale(), 4.0);
    const QImage shown = grabbed(preview);
    // The frame is 8 x 8 at 16,16: each pixel a 4 x 4 block of its own colour, up to the border between them.
    for (int x = 16; x < 24; ++x)
        QCOMPARE(shown.pixelColor(x, 17), x < 20 ? QColor(Qt::red) : QColor(Qt::blue));
}

void TestFramePreview::transparencyShowsCheckerboard() {
    FramePreview preview;
    preview.resize(64, 64);
    QImage clear(32, 32, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    preview.showFrame(clear);
    const QImage shown = grabbed(preview);
    // Squares of 8 from the frame's corner at 16,16, two greys side by side and the same greys diagonally.
    const QColor first = shown.pixelColor(18, 18);
    const QColor beside = shown.pixelColor(26, 18);
    QVERIFY(first != beside);
    QCOMPARE(shown.pixelColor(26, 26), first);
    QCOMPARE(shown.pixelColor(18, 26), beside);
    for (const QColor& grey : {first, beside})
        QVERIFY(grey.red() == grey.green() && grey.green() == grey.blue());
}

void TestFramePreview::dragMovesAZoomedFrame() {
    FramePreview preview;
    preview.resize(40, 40);
    // Ten pixels wide: red then blue, five each.
    QImage halves(10, 1, QImage::Format_RGBA8888);
    for (int x = 0; x < 10; ++x)
        halves.setPixelColor(x, 0, x < 5 ? QColor(Qt::red) : QColor(Qt::blue));
    preview.showFrame(halves);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    for (int step = 0; step < 6; ++step)
        preview.zoomIn(); // 8: 80 x 8 at -20,16, red up to 19, blue from 20
    QCOMPARE(preview.scale(), 8.0);
    QCOMPARE(grabbed(preview).pixelColor(25, 18), QColor(Qt::blue));
    QCOMPARE(grabbed(preview).pixelColor(12, 18), QColor(Qt::red));
    // Dragged left by 10 pixels, blue comes 10 pixels nearer; no further than the frame's edge reaches.
    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(30, 18));
    QTest::mouseMove(&preview, QPoint(20, 18));
    QCOMPARE(grabbed(preview).pixelColor(12, 18), QColor(Qt::blue));
    QTest::mouseMove(&preview, QPoint(-100, 18));
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(-100, 18));
    QCOMPARE(grabbed(preview).pixelColor(0, 18), QColor(Qt::blue));
    QCOMPARE(grabbed(preview).pixelColor(39, 18), QColor(Qt::blue));
    // A new zoom centres it again.
    preview.showActualSize();
    QCOMPARE(grabbed(preview).pixelColor(16, 19), QColor(Qt::red));
    QCOMPARE(grabbed(preview).pixelColor(21, 19), QColor(Qt::blue));
}

QTEST_MAIN(TestFramePreview)
#include "tst_framepreview.moc"
