#include "Inflaters.h"
#include "RowDeflate.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using namespace framesmith::imaging;
using framesmith::testing::libdeflateInflated;
using framesmith::testing::zlibInflated;

using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(Bytes)

namespace {

// Scanlines of width bytes behind a filter byte, each from pixelAt(x, y).
template <class PixelMaker> Bytes scanlines(std::size_t width, std::size_t height, PixelMaker pixelAt) {
    Bytes rows;
    rows.reserve((width + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        rows.push_back(0);
        for (std::size_t x = 0; x < width; ++x)
            rows.push_back(std::uint8_t(pixelAt(x, y)));
    }
    return rows;
}

Bytes randomBytes(std::size_t count, unsigned distinctValues, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes)
        byte = std::uint8_t(random() % distinctValues);
    return bytes;
}

Bytes compressed(const Bytes& input, std::size_t rowStride) {
    Bytes out(compressedRowsBound(input.size()));
    out.resize(compressRows(input, rowStride, out));
    return out;
}

Bytes compressedAsRuns(const Bytes& input) {
    Bytes out(compressedRowsBound(input.size()));
    out.resize(compressRuns(input, out));
    return out;
}

// zlib, not this program, reads the stream back: the whole of it must be one valid zlib stream.
Bytes inflatedByZlib(const Bytes& stream, std::size_t expectedSize) {
    return zlibInflated(stream, expectedSize).value_or(Bytes{});
}

// The stream compressRows makes of input on a thread of its own, where no earlier call left anything behind.
Bytes compressedOnFreshThread(const Bytes& input, std::size_t rowStride) {
    Bytes stream;
    std::thread([&] { stream = compressed(input, rowStride); }).join();
    return stream;
}

} // namespace

class RowDeflateTest : public QObject {
    Q_OBJECT

  private slots:
    // Every kind of block (stored, fixed, dynamic), codes with one symbol used, matches across rows wider
    // than the window and blocks ending anywhere must come back byte for byte.
    void readsBackAsWritten_data() {
        QTest::addColumn<Bytes>("input");
        QTest::addColumn<int>("rowStride");
        QTest::newRow("nothing") << Bytes{} << 1;
        QTest::newRow("one byte") << Bytes{7} << 1;
        QTest::newRow("fixed code's 8- and 9-bit literals") << Bytes{143, 144, 200, 255, 0, 150} << 6;
        QTest::newRow("shorter than a match") << Bytes{1, 2} << 2;
        QTest::newRow("one match only") << Bytes{5, 5, 5, 5} << 4;
        QTest::newRow("a megabyte of one value") << Bytes(std::size_t(1) << 20, 0xab) << 1024;
        QTest::newRow("noise: stored blocks") << randomBytes(200000, 256, 1) << 1000;
        QTest::newRow("four values: literals across blocks") << randomBytes(150001, 4, 2) << 301;
        QTest::newRow("rows repeating with changes")
            << scanlines(641, 300, [](std::size_t x, std::size_t y) { return x / 80 + (x == y ? 9 : 0); })
            << 642;
        QTest::newRow("rows wider than the window")
            << scanlines(40000, 6, [](std::size_t x, std::size_t y) { return (x * 7 + y) % 13; }) << 40001;
        QTest::newRow("dithered rows") << scanlines(97, 400, [](std::size_t x, std::size_t y) {
            return (x ^ y) & 3 ? (x * y) % 5 : 255;
        }) << 98;
        // Rows of one byte and two: the rows above are the bytes just before, and a match may overlap what it
        // copies by all but one byte.
        QTest::newRow("row length 1, patterns past the window") << [] {
            Bytes bytes(70000);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = std::uint8_t(i % (1 + i / 9000) + (i / 5000) % 2 * 40);
            return bytes;
        }() << 1;
        QTest::newRow("row length 2, runs past the window")
            << scanlines(1, 70000, [](std::size_t, std::size_t y) { return (y / 7) % 3 + y / 9000; }) << 2;
        QTest::newRow("row length 3, 1-bit rows with noise") << [] {
            Bytes rows =
                scanlines(2, 30000, [](std::size_t x, std::size_t y) { return x ? 0xf0 : (y / 50) & 0x3c; });
            const Bytes noise = randomBytes(rows.size(), 2, 3);
            for (std::size_t i = 0; i < rows.size(); i += 97)
                rows[i] ^= noise[i];
            return rows;
        }() << 3;
        QTest::newRow("row length 0 taken as 1") << randomBytes(5000, 2, 4) << 0;
        // The row above exactly as far back as deflate reaches, and one byte further.
        QTest::newRow("rows a window long")
            << scanlines(32767, 3, [](std::size_t x, std::size_t y) { return (x * 5 + y / 2) % 11; })
            << 32768;
        QTest::newRow("rows a byte longer than the window")
            << scanlines(32768, 3, [](std::size_t x, std::size_t y) { return (x * 5 + y / 2) % 11; })
            << 32769;
    }

    // The run compressor writes through the same blocks: the same inputs must come back from it too.
    void readsBackAsWritten() {
        QFETCH(Bytes, input);
        QFETCH(int, rowStride);
        for (const Bytes& stream : {compressed(input, std::size_t(rowStride)), compressedAsRuns(input)}) {
            QVERIFY(stream.size() <= compressedRowsBound(input.size()));
            QCOMPARE(inflatedByZlib(stream, input.size()), input);
            QCOMPARE(libdeflateInflated(stream, input.size()), std::optional(input));
        }
    }

    // What the run compressor is for: rows of a smooth picture behind Paeth's filter are mostly zeros with
    // small values between, and runs of zeros cost a match each, not a literal a byte.
    void runsOfSmallValuesPackTightly() {
        const Bytes rows = scanlines(3 * 640, 360, [](std::size_t x, std::size_t y) {
            return (x * 31 + y * 17) % 97 == 0 ? std::uint8_t(1 + x % 3) : std::uint8_t(0);
        });
        const Bytes stream = compressedAsRuns(rows);
        QVERIFY2(stream.size() * 40 < rows.size(), qPrintable(QString::number(stream.size())));
        QCOMPARE(zlibInflated(stream, rows.size()), std::optional(rows));
    }

    // What the compressor is for: a row that repeats the one above costs three matches, about 3.3 bytes,
    // even where it is made of short runs (libdeflate's level 6 takes 5.2 bytes a row here).
    void repeatedRowsCostAlmostNothing() {
        constexpr std::size_t rowCount = 360;
        const Bytes rows =
            scanlines(640, rowCount, [](std::size_t x, std::size_t) { return (x / 80) * 17 + x % 3; });
        const Bytes stream = compressed(rows, 641);
        QVERIFY2(stream.size() < 4 * rowCount, "rows above not found");
        QCOMPARE(zlibInflated(stream, rows.size()), std::optional(rows));
        QCOMPARE(libdeflateInflated(stream, rows.size()), std::optional(rows));
    }

    // The main window and the command line promise the same files: a frame compresses to the same bytes
    // whatever this thread compressed before it, as on a thread that compressed nothing yet. What came before
    // differs in length and row length.
    void sameBytesWhateverCameBefore_data() {
        QTest::addColumn<Bytes>("input");
        QTest::addColumn<int>("rowStride");
        QTest::addColumn<Bytes>("before");
        QTest::addColumn<int>("rowStrideBefore");
        const Bytes bars =
            scanlines(641, 120, [](std::size_t x, std::size_t y) { return x < 2 * y + 100 ? x / 80 : 9; });
        const Bytes dithered =
            scanlines(97, 400, [](std::size_t x, std::size_t y) { return (x ^ y) & 3 ? (x * y) % 5 : 255; });
        QTest::newRow("after a longer input") << bars << 642 << randomBytes(300000, 4, 5) << 777;
        QTest::newRow("after a shorter input") << bars << 642 << dithered << 98;
        QTest::newRow("after the same bytes in other rows") << dithered << 98 << dithered << 97;
        QTest::newRow("after noise, rows a byte long") << dithered << 1 << randomBytes(100000, 256, 6) << 1;
        // 65536 sequences of four bytes fill every hash bucket: those of the earlier, shorter input lie
        // inside this one and within reach of the search, where they would offer matches this input's own
        // tables do not.
        QTest::newRow("16 values after other 16 values")
            << randomBytes(40000, 16, 8) << 300 << randomBytes(20000, 16, 10) << 300;
    }

    void sameBytesWhateverCameBefore() {
        QFETCH(Bytes, input);
        QFETCH(int, rowStride);
        QFETCH(Bytes, before);
        QFETCH(int, rowStrideBefore);
        const Bytes alone = compressedOnFreshThread(input, std::size_t(rowStride));
        compressed(before, std::size_t(rowStrideBefore));
        const Bytes afterOther = compressed(input, std::size_t(rowStride));
        QCOMPARE(afterOther, alone);
        QCOMPARE(zlibInflated(afterOther, input.size()), std::optional(input));
        QCOMPARE(libdeflateInflated(afterOther, input.size()), std::optional(input));
    }

    // Handed less room than compressedRowsBound, either compressor must say so and leave the buffer alone
    // rather than write past it; the worst case for room is noise, which is stored.
    void refusesOutputShorterThanBound_data() {
        QTest::addColumn<Bytes>("input");
        QTest::newRow("nothing") << Bytes{};
        QTest::newRow("noise") << randomBytes(70000, 256, 7);
        QTest::newRow("one value") << Bytes(70000, 3);
    }

    void refusesOutputShorterThanBound() {
        QFETCH(Bytes, input);
        constexpr std::uint8_t untouched = 0xee;
        Bytes out(compressedRowsBound(input.size()) - 1, untouched);
        QCOMPARE(compressRows(input, 100, out), std::size_t(0));
        QCOMPARE(compressRuns(input, out), std::size_t(0));
        QVERIFY(std::all_of(out.begin(), out.end(), [](std::uint8_t byte) { return byte == untouched; }));
    }
};

QTEST_APPLESS_MAIN(RowDeflateTest)
#include "tst_RowDeflate.moc"
