/*
 * Checks how a Canvas becomes a QImage: copyToImage must give an image with pixels of its own, and
 * thumbnail one that fits a bounding size without changing the proportions. Both tests take their
 * canvases from gradient(), whose pixels tell their own position, so a misplaced pixel shows in
 * its colour. The thumbnail rows compare sizes, not pixels.
 */
#include "CanvasImage.h"

#include <QTest>

using framesmith::imaging::Canvas;

namespace {

// A canvas whose pixel x, y is opaque with red x and green y, except a transparent top-left corner.
Canvas gradient(int width, int height) {
    Canvas canvas(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = canvas.row(y) + std::size_t(x) * 4;
            // Blue is not written here, so the blue of 0 expected at (2, 1) relies on how Canvas
            // starts out.
            pixel[0] = std::uint8_t(x);
            pixel[1] = std::uint8_t(y);
            pixel[3] = (x == 0 && y == 0) ? 0 : 255;
        }
    }
    return canvas;
}

} // namespace

class TestCanvasImage : public QObject {
    Q_OBJECT

  private slots:
    void copyOutlivesTheCanvas();
    void thumbnailFitsKeepingProportions_data();
    void thumbnailFitsKeepingProportions();
};

void TestCanvasImage::copyOutlivesTheCanvas() {
    QImage copy;
    {
        Canvas canvas = gradient(3, 2);
        copy = framesmith::imaging::copyToImage(canvas);
        // An image that shared this buffer would show 0xee from here on.
        canvas.rgba.assign(canvas.rgba.size(), 0xee);
    }
    QCOMPARE(copy.size(), QSize(3, 2));
    QCOMPARE(copy.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(copy.pixel(2, 1), qRgba(2, 1, 0, 255));
    QVERIFY(framesmith::imaging::copyToImage(Canvas()).isNull());
}

void TestCanvasImage::thumbnailFitsKeepingProportions_data() {
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("wide") << QSize(200, 50) << QSize(40, 30) << QSize(40, 10);
    // Height is the tighter side: 30 / 200 = 0.15, and 50 * 0.15 = 7.5 is cut to 7.
    QTest::newRow("tall") << QSize(50, 200) << QSize(40, 30) << QSize(7, 30);
    QTest::newRow("fits: own size") << QSize(20, 10) << QSize(40, 30) << QSize(20, 10);
    QTest::newRow("no room") << QSize(20, 10) << QSize(0, 30) << QSize(0, 0);
}

void TestCanvasImage::thumbnailFitsKeepingProportions() {
    QFETCH(QSize, canvas);
    QFETCH(QSize, bound);
    QFETCH(QSize, expected);
    const QImage small = framesmith::imaging::thumbnail(gradient(canvas.width(), canvas.height()), bound);
    QCOMPARE(small.size(), expected);
}

QTEST_GUILESS_MAIN(TestCanvasImage)
#include "tst_canvasimage.moc"
