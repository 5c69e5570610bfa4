/*
 * Checks the two ways of copying pixel memory against results that can be told beforehand: byte
 * runs at chosen offsets against memcpy, and a whole canvas copied into one of another size. The
 * byte test runs once for every row its data slot adds.
 */
#include "Canvas.h"

#include <QTest>

#include <cstring>
#include <vector>

using framesmith::imaging::Canvas;

class TestCanvasCopy : public QObject {
    Q_OBJECT

  private slots:
    void copyBypassingCacheCopiesEveryByte_data();
    void copyBypassingCacheCopiesEveryByte();
    void copyFrameReshapesTheTarget();
};

void TestCanvasCopy::copyBypassingCacheCopiesEveryByte_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("sourceOffset");
    QTest::addColumn<int>("targetOffset");
    const int mebibyte = 1 << 20;
    QTest::newRow("small, by memcpy") << 1000 << 3 << 5;
    QTest::newRow("big, all aligned") << 4 * mebibyte << 0 << 0;
    QTest::newRow("big, target mid-line") << mebibyte + 37 << 0 << 9;
    QTest::newRow("big, source mid-line") << mebibyte + 63 << 17 << 0;
    QTest::newRow("big, both off, odd tail") << 2 * mebibyte + 1 << 1 << 63;
}

// Every byte of the count lands, none before or after it: the head, the lines and the tail are copied apart.
void TestCanvasCopy::copyBypassingCacheCopiesEveryByte() {
    QFETCH(int, count);
    QFETCH(int, sourceOffset);
    QFETCH(int, targetOffset);
    std::vector<std::uint8_t> source(std::size_t(count + sourceOffset));
    // Adding i / 251 keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
    // is 1792 + 1, cut to 1.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = std::uint8_t(i * 7 + i / 251);
    // The 0xa5 bytes before the offset and the 64 after the count must survive, so a write outside
    // the range shows in the comparison.
    std::vector<std::uint8_t> target(std::size_t(count + targetOffset + 64), 0xa5);
    framesmith::imaging::copyBypassingCache(source.data() + sourceOffset, std::size_t(count),
                                            target.data() + targetOffset);
    std::vector<std::uint8_t> expected(target.size(), 0xa5);
    std::memcpy(expected.data() + targetOffset, source.data() + sourceOffset, std::size_t(count));
    QVERIFY(target == expected);
}

void TestCanvasCopy::copyFrameReshapesTheTarget() {
    Canvas source(640, 480);
    for (std::size_t i = 0; i < source.byteCount(); ++i)
        source.rgba[i] = std::uint8_t(i % 253);
    // Starting at 3 x 2 makes the copy replace the dimensions as well as the bytes.
    Canvas target(3, 2);
    framesmith::imaging::copyFrame(source, target);
    QCOMPARE(target.width, 640);
    QCOMPARE(target.height, 480);
    QVERIFY(target.rgba == source.rgba);
}

QTEST_APPLESS_MAIN(TestCanvasCopy)
#include "tst_canvascopy.moc"
