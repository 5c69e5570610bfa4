// Malformed and corner-case files: each loads as no image or with the frames that are intact, and every frame
// it gives can be composed, in either direction and through the stream.
#include "Corpus.h"
#include "FrameStream.h"
#include "GifFixture.h"
#include "Image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace framesmith::imaging;

namespace {

// The frame count that stands for a file that must not load; checkEveryFrame then expects a
// failure reason instead of frames.
constexpr std::uint32_t noImage = 0;

// An animation using every feature the decoder has: interlacing, local palettes, transparency, disposals.
QByteArray featureRichGif() {
    using namespace framesmith::testing;
    FixtureGif gif = solidFramesGif(12, 9, 6);
    gif.frames[1].interlaced = true;
    // Four local colours allow the indices 0 to 3, so the frame's indices are reduced to that
    // range below.
    gif.frames[2].localPalette = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    for (std::uint8_t& index : gif.frames[2].indices)
        index %= 4;
    gif.frames[3].transparentIndex = 3;
    gif.frames[3].disposal = 3;
    gif.frames[4].disposal = 2;
    // Moved 3 to the right and narrowed to 9, the frame still ends at the screen's edge, 12. Its
    // index list has to shrink with it, to 9 * 9 = 81 entries.
    gif.frames[4].left = 3;
    gif.frames[4].width = 9;
    gif.frames[4].indices.resize(9 * 9);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rich.gif"));
    QFile file(path);
    if (!writeFixtureGif(gif, path) || !file.open(QIODevice::ReadOnly))
        return {};
    // The bytes are read back before the temporary folder is removed on return. An empty result
    // means that writing or reading failed.
    return file.readAll();
}

// One 1x1 frame of colour 0, after a screen of the given size with a two-colour table.
QByteArray singlePixelGif(quint16 screenWidth, quint16 screenHeight, quint16 frameWidth,
                          quint16 frameHeight) {
    // The tests cut and patch this file by offset: the screen size is at 6, the two colours at 13,
    // the frame's introducer at 19, its width at 24, the code size at 29 and the trailer at 34.
    // Changing the layout means changing those offsets too.
    QByteArray gif("GIF89a");
    // GIF stores 16-bit values low byte first: 1056 (0x0420) becomes 20 04.
    auto word = [&gif](quint16 value) { gif.append(char(value & 0xff)).append(char(value >> 8)); };
    word(screenWidth);
    word(screenHeight);
    // 0x80 announces a global colour table of two entries, which are the six bytes that follow.
    gif.append(char(0x80)).append(char(0)).append(char(0));
    gif.append(QByteArray::fromHex("000000ffffff"));
    gif.append(char(0x2c));
    word(0);
    word(0);
    word(frameWidth);
    word(frameHeight);
    gif.append(char(0));
    // Code size 2 makes 3-bit codes, filled from the low bit up: 44 01 reads as 4 (clear), 0 (the
    // pixel) and 5 (end).
    gif.append(QByteArray::fromHex("0202440100")); // clear, 0, end
    gif.append(char(0x3b));
    return gif;
}

// Loads the file and walks its frames by selection and by stream, which must agree on the count. A
// failed check returns from this helper but not from the test that called it, which runs on,
// already marked as failed.
void checkEveryFrame(const std::filesystem::path& path, std::uint32_t expectedFrames) {
    Image image = Image::load(path);
    QCOMPARE(image.frameCount(frameDimensionTime), expectedFrames);
    QCOMPARE(image.hasImage(), expectedFrames != noImage);
    if (expectedFrames == noImage) {
        QVERIFY(image.loadFailure().error != ImagingError::None);
        QVERIFY(!FrameStream::open(path).ok());
        return;
    }
    // Going from the last frame to the first asks for frames whose predecessor is not the active
    // one. The test before the decrement lets the unsigned index reach 0 without wrapping.
    for (std::uint32_t index = expectedFrames; index-- > 0;) {
        QVERIFY(image.selectActiveFrame(frameDimensionTime, index).ok());
        QCOMPARE(image.activeFrame()->byteCount(), std::size_t(image.width()) * image.height() * 4);
    }
    Result<FrameStream> stream = FrameStream::open(path);
    QVERIFY(stream.ok());
    std::uint32_t streamed = 0;
    while (stream->next())
        ++streamed;
    QCOMPARE(streamed, expectedFrames);
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT

  private slots:
    void corpusFile_data();
    void corpusFile();
    void craftedFile_data();
    void craftedFile();
    void damagedCopiesNeverHarm_data();
    void damagedCopiesNeverHarm();
};

void TestHostile::corpusFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::uint32_t>("frames");
    QTest::newRow("screen of 440 Mpx") << "101-infinite-empty-loop.gif" << noImage;
    QTest::newRow("fields out of range") << "117-out-of-range.gif" << noImage;
    QTest::newRow("block type confusion, beta") << "208-block-type-beta.gif" << 1u;
    QTest::newRow("block type confusion") << "208-block-type.gif" << 1u;
    QTest::newRow("unknown extension type") << "209-extension-block-type.gif" << 1u;
    QTest::newRow("garbage after a huge screen") << "96-small-codesize-2.gif" << noImage;
    QTest::newRow("screen of zero width") << "96-small-codesize.gif" << noImage;
    QTest::newRow("background colour") << "wuffs-background-color.gif" << 2u;
    QTest::newRow("second frame without any palette") << "wuffs-empty-palette.gif" << 2u;
    QTest::newRow("frames outside the screen") << "wuffs-frame-out-of-bounds.gif" << 4u;
    QTest::newRow("empty metadata") << "wuffs-metadata-empty.gif" << 1u;
    QTest::newRow("full metadata") << "wuffs-metadata-full.gif" << 1u;
    QTest::newRow("two control blocks for one frame") << "wuffs-multiple-graphic-controls.gif" << 1u;
    QTest::newRow("several loop counts") << "wuffs-multiple-loop-counts.gif" << 4u;
    QTest::newRow("no frames: nothing to show") << "wuffs-no-frames.gif" << noImage;
    QTest::newRow("no pixel data") << "wuffs-pixel-data-none.gif" << 1u;
    QTest::newRow("too little pixel data") << "wuffs-pixel-data-not-enough.gif" << 1u;
    QTest::newRow("bad codes after the last pixel") << "wuffs-pixel-data-too-much-bad-lzw.gif" << 1u;
    QTest::newRow("good codes after the last pixel") << "wuffs-pixel-data-too-much-good-lzw.gif" << 1u;
    QTest::newRow("interlaced frame of one row") << "wuffs-small-frame-interlaced.gif" << 1u;
    QTest::newRow("transparent index") << "wuffs-transparent-index.gif" << 2u;
    QTest::newRow("only frame of zero width: nothing to show") << "wuffs-zero-width-frame.gif" << noImage;
}

void TestHostile::corpusFile() {
    FRAMESMITH_REQUIRE_CORPUS();
    QFETCH(QString, name);
    QFETCH(std::uint32_t, frames);
    // Rows name the files by how their names end, which is enough to tell them apart.
    const QDir folder(framesmith::testing::corpusPath(QStringLiteral("hostile")));
    QStringList matching = folder.entryList({QStringLiteral("*") + name}, QDir::Files);
    // The wildcard also accepts names that merely end in the same letters. What stays is the exact
    // name or one with a dash before it, and exactly one file has to be left before first() is
    // used.
    matching.removeIf([&name](const QString& file) { return file != name && !file.endsWith(u'-' + name); });
    QCOMPARE(matching.size(), 1);
    checkEveryFrame(folder.filePath(matching.first()).toStdString(), frames);
}

void TestHostile::craftedFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::uint32_t>("frames");
    QTest::addColumn<ImagingError>("failure");
    QTest::newRow("65535 x 65535 screen")
        << singlePixelGif(65535, 65535, 1, 1) << noImage << ImagingError::TooLarge;
    // The canvas is a single pixel here, so it is the frame's own size that makes the file
    // unusable. The 1000 x 1000 frame in the next row also exceeds its screen, yet it loads.
    QTest::newRow("65535 x 65535 frame on a small screen")
        << singlePixelGif(1, 1, 65535, 65535) << noImage << ImagingError::NotDecodable;
    QTest::newRow("frame larger than the screen")
        << singlePixelGif(1, 1, 1000, 1000) << 1u << ImagingError::None;
    // Nine bytes end between the two bytes of the screen's height.
    QTest::newRow("cut inside the screen descriptor")
        << singlePixelGif(1, 1, 1, 1).left(9) << noImage << ImagingError::NotDecodable;
    // Twenty-two bytes end after the frame's left position, before its top.
    QTest::newRow("cut inside the frame descriptor")
        << singlePixelGif(1, 1, 1, 1).left(22) << noImage << ImagingError::NotDecodable;
    // Nothing arrived to show, as with a bad code before the first pixel.
    QTest::newRow("cut before the pixel data")
        << singlePixelGif(1, 1, 1, 1).left(29) << noImage << ImagingError::NotDecodable;
    // A code size of 12 would put the clear code at 4096, which no longer fits the 12 bits a GIF
    // code may have.
    QTest::newRow("bad code size in the only frame")
        << singlePixelGif(1, 1, 1, 1).replace(29, 1, "\x0c") << noImage << ImagingError::NotDecodable;
    // A frame without area shows nothing, so it cannot give an empty screen a size either.
    QTest::newRow("frame 0 wide on a screen 0 high")
        << singlePixelGif(1056, 0, 0, 1) << noImage << ImagingError::NotDecodable;
    QTest::newRow("frame 1 wide on a screen 0 high")
        << singlePixelGif(1056, 0, 1, 1) << 1u << ImagingError::None;
    // The first 19 bytes are header, screen and colour table; the semicolon is the trailer.
    // Without an image the reason is NotDecodable, although the same screen with a frame is
    // TooLarge.
    QTest::newRow("65535 x 65535 screen without any image")
        << singlePixelGif(65535, 65535, 1, 1).left(19) + ';' << noImage << ImagingError::NotDecodable;
}

void TestHostile::craftedFile() {
    QFETCH(QByteArray, content);
    QFETCH(std::uint32_t, frames);
    QFETCH(ImagingError, failure);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crafted.gif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out what QFile still buffers, so that the load below sees the whole content.
    file.close();
    checkEveryFrame(path.toStdString(), frames);
    // checkEveryFrame accepts whatever failure reason it finds; this second load pins down the
    // exact one, which is None for the rows that do load.
    QCOMPARE(Image::load(path.toStdString()).loadFailure().error, failure);
}

void TestHostile::damagedCopiesNeverHarm_data() {
    QTest::addColumn<QByteArray>("content");
    const QByteArray original = featureRichGif();
    // The position of a hit is taken modulo the size, which must not be 0.
    QVERIFY(!original.isEmpty());
    for (qsizetype length = 0; length < original.size(); length += 7)
        QTest::addRow("cut at %lld", qlonglong(length)) << original.left(length);
    // A fixed seed gives the same 300 copies in each run, so a failing row can be repeated by its
    // name.
    std::uint32_t state = 2024;
    for (int copy = 0; copy < 300; ++copy) {
        QByteArray damaged = original;
        // Copies get one to four hits in turn: copy 0 one, copy 3 four. Two hits may fall on the
        // same byte.
        for (int hit = 0; hit < 1 + copy % 4; ++hit) {
            state = state * 1664525u + 1013904223u;
            damaged[qsizetype(state % std::uint32_t(damaged.size()))] = char(state >> 24);
        }
        QTest::addRow("bytes changed, copy %d", copy) << damaged;
    }
}

// Whatever the damage, loading gives no image or frames that can all be composed, both ways.
void TestHostile::damagedCopiesNeverHarm() {
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("damaged.gif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // What a damaged copy should show is not known beforehand, so its own count is the
    // expectation: a second load, the walk backwards and the stream must all agree with it.
    const std::uint32_t frames = Image::load(path.toStdString()).frameCount(frameDimensionTime);
    checkEveryFrame(path.toStdString(), frames);
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
