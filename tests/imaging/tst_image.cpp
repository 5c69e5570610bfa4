// The image object the windows use and the frame stream the command line uses, on GIFs the tests write
// themselves.
#include "FrameStream.h"
#include "GifFixture.h"
#include "Image.h"
#include "ImageEncoders.h"
#include "RawGif.h"
#include "WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <thread>

#include <sys/stat.h>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

// Colours are 0xRRGGBB, the form pixelAt gives back, so that fixture tables and composed pixels
// compare directly.
constexpr std::uint32_t red = 0xff0000;
constexpr std::uint32_t green = 0x00ff00;
constexpr std::uint32_t blue = 0x0000ff;
constexpr std::uint32_t white = 0xffffff;
// The value lies above 0xffffff, so it can never equal the colour of a pixel that pixelAt found
// visible.
constexpr std::uint32_t transparent = 0xffffffffu; // stands for "alpha 0, colour irrelevant"

// Tests name these by index: 0 is red, 1 green, 2 blue and 3 white.
const std::vector<std::uint32_t> fourColours{red, green, blue, white};

// The indices run row by row from the top left, width * height of them. Disposal, transparent
// index, delay, palette and interlacing keep the defaults of FixtureFrame until a test sets them.
FixtureFrame frameAt(int left, int top, int width, int height, std::vector<std::uint8_t> indices) {
    FixtureFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.indices = std::move(indices);
    return frame;
}

// A canvas pixel as 0xRRGGBB, or transparent when its alpha is 0.
std::uint32_t pixelAt(const Canvas& canvas, int x, int y) {
    // A pixel takes four bytes in the order red, green, blue, alpha.
    const std::uint8_t* pixel = canvas.row(y) + 4 * x;
    if (pixel[3] == 0)
        return transparent;
    // Partial alpha is dropped here: a pixel of alpha 128 gives the same value as an opaque one. A
    // test that cares about alpha has to read the bytes itself.
    return (std::uint32_t(pixel[0]) << 16) | (std::uint32_t(pixel[1]) << 8) | pixel[2];
}

std::vector<std::uint32_t> rowOf(const Canvas& canvas, int y) {
    std::vector<std::uint32_t> row;
    for (int x = 0; x < canvas.width; ++x)
        row.push_back(pixelAt(canvas, x, y));
    return row;
}

// Gives a test its own temporary folder and writes fixtures into it. The writers return an empty
// path when writing fails, which then shows as a failed load. Both have a default name, so a test
// that needs two files at once must name them.
class FixtureFiles {
  public:
    QString write(const FixtureGif& gif, const QString& name = QStringLiteral("fixture.gif")) {
        const QString path = folder_.filePath(name);
        return writeFixtureGif(gif, path) ? path : QString();
    }
    QString writeBytes(const QByteArray& content, const QString& name = QStringLiteral("raw.gif")) {
        const QString path = folder_.filePath(name);
        QFile file(path);
        // A short write counts as a failure too, so a fixture cannot be cut without the test
        // noticing.
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() ? path : QString();
    }
    QString path(const QString& name) const { return folder_.filePath(name); }

  private:
    // QTemporaryDir removes the folder with everything in it when the object goes, so the object
    // has to live as long as the test needs its paths.
    QTemporaryDir folder_;
};

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

// Frames with every kind of disposal, transparency and partial rectangles, so that composing depends on
// history.
FixtureGif mixedHistoryGif(int frameCount) {
    // Frame 3 shows the mix: 4 x 2 pixels at (3, 0), reaching column 7 of a screen 6 wide, with
    // disposal 3 and blue transparent. Frame 5 is 3 rows high from row 2, past the bottom of the 4
    // rows. Clipping is thus part of the history as well.
    FixtureGif gif{6, 4, fourColours, {}};
    for (int k = 0; k < frameCount; ++k) {
        const int width = 1 + k % 4;
        const int height = 1 + (k / 2) % 3;
        std::vector<std::uint8_t> indices;
        for (int i = 0; i < width * height; ++i)
            indices.push_back(std::uint8_t((k + i) % 4));
        FixtureFrame frame = frameAt(k % 5, k % 3, width, height, indices);
        // Disposal repeats every 4 frames and transparency every 3, so 12 frames meet every
        // pairing of the two.
        frame.disposal = k % 4;
        frame.transparentIndex = k % 3 == 0 ? 2 : -1;
        gif.frames.push_back(frame);
    }
    return gif;
}

// What browsers draw for an index past the colour table, or for any index without a table.
constexpr std::uint32_t opaqueBlack = 0x000000;

// The first entries of the fixture palette as a colour table; a count of 16 makes indices 16 to 31
// fall past it while still being valid literals at code size 5.
std::vector<std::uint32_t> firstColours(int count) {
    std::vector<std::uint32_t> colours;
    for (int index = 0; index < count; ++index)
        colours.push_back(fixturePaletteColour(index));
    return colours;
}

// A one-row frame of the given indices at code size 5, so that literals up to 31 can name indices past a
// smaller table.
RawGif::Frame rowFrame(const std::vector<int>& indices, int left = 0) {
    // Code size 5 makes 32 the clear code and 33 the end code, and codes start 6 bits wide.
    // Indices must stay below 32, or they would be read as control codes or strings.
    constexpr int minimumCodeSize = 5;
    constexpr int clearCode = 1 << minimumCodeSize;
    RawGif::Frame frame;
    frame.left = left;
    frame.width = int(indices.size());
    frame.minimumCodeSize = minimumCodeSize;
    // The pixels follow as bare literals: {1, 1, 1, 1} becomes 32, 1, 1, 1, 1, 33. No string codes
    // are used, so a test can tell which pixel each code stands for.
    frame.codes.push_back(clearCode);
    frame.codes.insert(frame.codes.end(), indices.begin(), indices.end());
    frame.codes.push_back(clearCode + 1);
    return frame;
}

// Replaces the code stream and keeps the rectangle, so that a frame can announce more pixels than
// its codes deliver. The frame is taken by value; the caller's own stays as it was.
RawGif::Frame withCodes(RawGif::Frame frame, std::vector<int> codes, int minimumCodeSize = 5) {
    frame.codes = std::move(codes);
    frame.minimumCodeSize = minimumCodeSize;
    return frame;
}

// No damage becomes an empty string, which lets a data row expect "none" with a plain QString().
QString damageText(const std::optional<Damage>& damage) {
    return damage ? QString::fromStdString(damage->message()) : QString();
}

// Reads the file from first frame to last through the stream and keeps a copy of each canvas. A
// file that cannot be opened gives an empty list, so callers check the number of frames before
// they index into it.
std::vector<Canvas> streamAll(const QString& path) {
    std::vector<Canvas> frames;
    Result<FrameStream> stream = FrameStream::open(fsPath(path));
    if (!stream)
        return frames;
    // A null pointer from next() ends the walk.
    while (const Canvas* frame = stream->next())
        frames.push_back(*frame);
    return frames;
}

} // namespace

// Most tests write a small file whose pixels can be worked out by hand, load it, select a frame
// and compare canvas pixels. Others take the frame stream, or a second image opened in another
// way, as the reference. QTest runs a slot once for every row added by the slot of the same name
// ending in _data. Tests share no state: files live in a FixtureFiles local to the test.
class TestImage : public QObject {
    Q_OBJECT

  private slots:
    void disposalShapesTheNextFrame_data();
    void disposalShapesTheNextFrame();
    void transparentIndexLeavesTheCanvas();
    void transparentRunsOfAnyLength();
    void decodesWhatGiflibEncoded_data();
    void decodesWhatGiflibEncoded();
    void interlacedFrameMatchesPlainOne();
    void localPaletteAppliesToItsFrameOnly();
    void framesAreClippedToTheScreen();
    void truncatedFrameKeepsThePixelsThatArrived();
    void damagedFileShowsWhatBrowsersShow_data();
    void damagedFileShowsWhatBrowsersShow();
    void frameDimensionAndSelection();
    void imageWithoutFileIsEmpty();
    void loadFailuresSayWhy_data();
    void loadFailuresSayWhy();
    void limitsAreHonoured();
    void randomAccessMatchesTheStream_data();
    void randomAccessMatchesTheStream();
    void bigFramesMatchAPlainReadingOfTheRules();
    void countsAndIndicesAreNotCutTo16Bits();
    void streamsRunSideBySide();
    void stillImageIsOneFrame();
    void frameInfoAndLoopComeFromTheIndex_data();
    void frameInfoAndLoopComeFromTheIndex();
    void drawScalesIntoTheTarget();
    void saveWritesTheActiveFrame();
    void framesDecodedAheadAreTheFramesDecodedHere_data();
    void framesDecodedAheadAreTheFramesDecodedHere();
};

void TestImage::disposalShapesTheNextFrame_data() {
    QTest::addColumn<int>("disposal");
    QTest::addColumn<std::vector<std::uint32_t>>("thirdFrame");
    // Frame 0 paints all red, frame 1 paints the left two pixels blue with the disposal under test, frame 2
    // one green pixel on the right: what frame 2 shows on the left is what frame 1's disposal left behind.
    QTest::newRow("0 unspecified keeps") << 0 << std::vector<std::uint32_t>{blue, blue, green};
    QTest::newRow("1 keep") << 1 << std::vector<std::uint32_t>{blue, blue, green};
    // Clearing makes the rectangle transparent; it does not bring back the red painted by frame 0.
    QTest::newRow("2 clears the rectangle")
        << 2 << std::vector<std::uint32_t>{transparent, transparent, green};
    // The canvas as it stood before frame 1 was all red, so the two blue pixels vanish and red
    // shows on the left.
    QTest::newRow("3 restores the previous canvas") << 3 << std::vector<std::uint32_t>{red, red, green};
    QTest::newRow("4 restores the previous canvas too") << 4 << std::vector<std::uint32_t>{red, red, green};
    QTest::newRow("5 undefined keeps") << 5 << std::vector<std::uint32_t>{blue, blue, green};
}

// Selects frame 1 and then frame 2 of a 3 x 1 animation, whose second frame carries the disposal
// of the data row.
void TestImage::disposalShapesTheNextFrame() {
    QFETCH(int, disposal);
    QFETCH(std::vector<std::uint32_t>, thirdFrame);
    FixtureGif gif{3,
                   1,
                   fourColours,
                   {frameAt(0, 0, 3, 1, {0, 0, 0}), frameAt(0, 0, 2, 1, {2, 2}), frameAt(2, 0, 1, 1, {1})}};
    gif.frames[1].disposal = disposal;
    FixtureFiles files;
    Image image = Image::load(fsPath(files.write(gif)));
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 1).ok());
    // Disposal acts after a frame has been shown, so frame 1 itself looks the same in every row:
    // two blue pixels beside the red of frame 0.
    QCOMPARE(rowOf(*image.activeFrame(), 0), (std::vector<std::uint32_t>{blue, blue, red}));
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 2).ok());
    QCOMPARE(rowOf(*image.activeFrame(), 0), thirdFrame);
}

// A transparent pixel leaves whatever is below it: nothing in the first frame, the earlier picture
// in the second.
void TestImage::transparentIndexLeavesTheCanvas() {
    FixtureGif gif{3, 1, fourColours, {frameAt(0, 0, 3, 1, {1, 0, 1}), frameAt(0, 0, 3, 1, {1, 2, 3})}};
    gif.frames[0].transparentIndex = 1;
    gif.frames[1].transparentIndex = 1;
    FixtureFiles files;
    Image image = Image::load(fsPath(files.write(gif)));
    QCOMPARE(rowOf(*image.activeFrame(), 0), (std::vector<std::uint32_t>{transparent, red, transparent}));
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 1).ok());
    // Pixel 0 is index 1 in both frames and stays transparent; pixel 1 turns from red to blue;
    // pixel 2 was left open by frame 0 and gets white.
    QCOMPARE(rowOf(*image.activeFrame(), 0), (std::vector<std::uint32_t>{transparent, blue, white}));
}

void TestImage::decodesWhatGiflibEncoded_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("colours");
    QTest::addColumn<int>("pattern");
    // Noise fills the code table fast (clear codes, 12-bit codes); one colour grows ever longer strings, each
    // made of the string being defined; stripes sit in between.
    QTest::newRow("256-colour noise") << 300 << 256 << 0;
    QTest::newRow("2-colour noise") << 300 << 2 << 0;
    QTest::newRow("one colour") << 300 << 4 << 1;
    // Stripes are 7 pixels wide and repeat after 7 * 16 = 112 pixels. A row of 257 is no multiple
    // of that, so each row starts 33 pixels further into the pattern and rows differ from their
    // neighbours.
    QTest::newRow("16-colour stripes") << 257 << 16 << 2;
}

// Builds the index pattern of the row, has it encoded, and compares every decoded pixel with the
// colour of the index that went in.
void TestImage::decodesWhatGiflibEncoded() {
    QFETCH(int, side);
    QFETCH(int, colours);
    QFETCH(int, pattern);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::uint32_t state = 12345;
    std::vector<std::uint8_t> indices;
    for (int i = 0; i < side * side; ++i) {
        // The multiplication is meant to overflow: unsigned arithmetic wraps at 32 bits.
        state = state * 1664525u + 1013904223u;
        // The top eight bits give 0 to 255, and the remainder brings them into the table: 200
        // becomes 200 with 256 colours and 0 with 2.
        const int noise = int(state >> 24) % colours;
        indices.push_back(std::uint8_t(pattern == 0 ? noise : pattern == 1 ? 3 : (i / 7) % colours));
    }
    FixtureGif gif{side, side, {}, {frameAt(0, 0, side, side, indices)}};
    // The table holds exactly as many colours as the indices can name. The one-colour row still
    // gets four, as its index is 3.
    for (int index = 0; index < colours; ++index)
        gif.globalPalette.push_back(fixturePaletteColour(index));
    FixtureFiles files;
    Image image = Image::load(fsPath(files.write(gif)));
    QVERIFY(image.hasImage());
    // Position i lies in column i % side and row i / side: at side 300, i = 301 is pixel (1, 1).
    // The first difference ends the test.
    for (int i = 0; i < side * side; ++i)
        if (pixelAt(*image.activeFrame(), i % side, i / side) !=
            fixturePaletteColour(indices[std::size_t(i)]))
            QFAIL(qPrintable(QStringLiteral("pixel %1 differs").arg(i)));
}

void TestImage::transparentRunsOfAnyLength() {
    // Runs of transparent and opaque pixels that start and end anywhere in groups of eight, and a ragged end.
    std::vector<std::uint8_t> second;
    // The lengths add up to 64 pixels, and the runs start at 0, 8, 16, 19, 20, 32, 37, 53 and 55,
    // on and off the borders of eight.
    const int runs[] = {8, 8, 3, 1, 12, 5, 16, 2, 9};
    // Even runs take index 1, the transparent one. Odd runs take run % 3 + 1, which gives 2 for
    // run 1 and 3 for run 5.
    for (int run = 0; run < int(std::size(runs)); ++run)
        second.insert(second.end(), std::size_t(runs[run]), std::uint8_t(run % 2 == 0 ? 1 : run % 3 + 1));
    const int width = int(second.size());
    FixtureGif gif{
        width, 1, fourColours, {frameAt(0, 0, width, 1, std::vector<std::uint8_t>(second.size(), 0))}};
    gif.frames.push_back(frameAt(0, 0, width, 1, second));
    gif.frames[1].transparentIndex = 1;
    FixtureFiles files;
    Image image = Image::load(fsPath(files.write(gif)));
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 1).ok());
    // The first frame is red all over, so red must show wherever the second has index 1, whichever
    // run wrote it; elsewhere the second frame's own colour shows.
    for (int x = 0; x < width; ++x)
        QCOMPARE(pixelAt(*image.activeFrame(), x, 0),
                 second[std::size_t(x)] == 1 ? red : fourColours[second[std::size_t(x)]]);
}

void TestImage::interlacedFrameMatchesPlainOne() {
    // 11 rows reach every one of the four passes, and their ends.
    std::vector<std::uint8_t> indices;
    // The two indices of a row are row % 4 and row / 4, a pair that no other of the 11 rows has:
    // row 5 is (1, 1), row 9 is (1, 2). A row that lands in the wrong place therefore shows.
    for (int row = 0; row < 11; ++row)
        indices.insert(indices.end(), {std::uint8_t(row % 4), std::uint8_t((row / 4) % 4)});
    FixtureGif plain{2, 11, fourColours, {frameAt(0, 0, 2, 11, indices)}};
    // The passes of an interlaced GIF bring rows 0 and 8, then 4, then 2, 6 and 10, then the odd
    // ones. The picture must not depend on that order.
    FixtureGif interlaced = plain;
    interlaced.frames[0].interlaced = true;
    FixtureFiles files;
    Image expected = Image::load(fsPath(files.write(plain, QStringLiteral("plain.gif"))));
    Image actual = Image::load(fsPath(files.write(interlaced, QStringLiteral("interlaced.gif"))));
    QVERIFY(actual.hasImage());
    QVERIFY(actual.activeFrame()->rgba == expected.activeFrame()->rgba);
    // Two images can agree and both be wrong, so one pixel is checked against the input: row 5,
    // which comes in the last pass, starts with index 5 % 4 = 1.
    QCOMPARE(pixelAt(*actual.activeFrame(), 0, 5), fourColours[1]);
}

// Both frames hold index 0. The first looks it up in its own table and shows white; the second has
// none and falls back to the global table, whose first colour is red.
void TestImage::localPaletteAppliesToItsFrameOnly() {
    FixtureGif gif{1, 1, fourColours, {frameAt(0, 0, 1, 1, {0}), frameAt(0, 0, 1, 1, {0})}};
    gif.frames[0].localPalette = {white, blue};
    FixtureFiles files;
    Image image = Image::load(fsPath(files.write(gif)));
    QCOMPARE(pixelAt(*image.activeFrame(), 0, 0), white);
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 1).ok());
    QCOMPARE(pixelAt(*image.activeFrame(), 0, 0), red);
}

void TestImage::framesAreClippedToTheScreen() {
    // The screen is 3 x 2. The first frame is 4 x 3 at (1, 1), so only pixels (1, 1) and (2, 1) of
    // it are visible. The second starts at column 5 and lies wholly outside.
    FixtureGif gif{
        3,
        2,
        fourColours,
        {frameAt(1, 1, 4, 3, std::vector<std::uint8_t>(12, 2)), frameAt(5, 0, 2, 2, {1, 1, 1, 1})}};
    FixtureFiles files;
    Image image = Image::load(fsPath(files.write(gif)));
    // A frame with no visible pixel still counts as a frame, and selecting it shows the canvas it
    // leaves untouched.
    QCOMPARE(image.frameCount(frameDimensionTime), 2u);
    QCOMPARE(rowOf(*image.activeFrame(), 0),
             (std::vector<std::uint32_t>{transparent, transparent, transparent}));
    QCOMPARE(rowOf(*image.activeFrame(), 1), (std::vector<std::uint32_t>{transparent, blue, blue}));
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 1).ok());
    QCOMPARE(rowOf(*image.activeFrame(), 1), (std::vector<std::uint32_t>{transparent, blue, blue}));
}

// Cuts a one-frame file at two thirds of its bytes and checks that the picture splits at one
// point: right colours before it, transparent pixels after it.
void TestImage::truncatedFrameKeepsThePixelsThatArrived() {
    // Varied indices keep the LZW data long enough to cut it in the middle.
    std::vector<std::uint8_t> indices(32 * 32);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint8_t((i * 7 + i / 5) % 4);
    FixtureGif gif{32, 32, fourColours, {frameAt(0, 0, 32, 32, indices)}};
    FixtureFiles files;
    QFile whole(files.write(gif));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(files.path(QStringLiteral("cut.gif")));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() * 2 / 3));
    // Closing writes out what QFile still buffers, so that the load sees the whole cut file.
    cut.close();

    Image image = Image::load(fsPath(cut.fileName()));
    QVERIFY(image.hasImage());
    QCOMPARE(image.frameCount(frameDimensionTime), 1u);
    const Canvas& frame = *image.activeFrame();
    int arrived = 0;
    // Counts pixels in reading order up to the first that is not what was encoded. A pixel that
    // never arrived reads as transparent, which equals none of the four colours, so the count
    // stops there.
    while (arrived < 32 * 32 &&
           pixelAt(frame, arrived % 32, arrived / 32) == fourColours[indices[std::size_t(arrived)]])
        ++arrived;
    // Neither end would prove anything: 0 means that no pixels were kept, 1024 that the cut took
    // none away.
    QVERIFY2(arrived > 0 && arrived < 32 * 32, qPrintable(QString::number(arrived)));
    for (int i = arrived; i < 32 * 32; ++i)
        QCOMPARE(pixelAt(frame, i % 32, i / 32), transparent);
}

// Each row gives the bytes of a file, the canvas size, the number of frames that count, the damage
// message (empty for none) and the single pixel row of the last frame.
void TestImage::damagedFileShowsWhatBrowsersShow_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<std::uint32_t>("frames");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<std::vector<std::uint32_t>>("lastFrame");
    const std::vector<std::uint32_t> table = firstColours(16);
    const auto colour = [](int index) { return fixturePaletteColour(index); };
    const RawGif twoFrames = RawGif(4, 1, table).add(rowFrame({1, 1, 1, 1})).add(rowFrame({2, 3, 4, 5}));

    // The last of the four frames has indices 3, 19, 31 and 15. The table ends at 15, so the
    // middle two are drawn black.
    RawGif shortTable(4, 1, table);
    for (int k = 0; k < 4; ++k)
        shortTable.add(rowFrame({k, 16 + k, 31, 15}));
    QTest::newRow("indices past a table cut to 16 entries")
        << shortTable.withTrailer() << QSize(4, 1) << 4u << QString()
        << std::vector<std::uint32_t>{colour(3), opaqueBlack, opaqueBlack, colour(15)};
    // Index 20 lies past the table but is the transparent one, so it leaves the first frame's
    // colour. Index 25 lies past it too, without being transparent, and is drawn black.
    RawGif::Frame keyedPastTable = rowFrame({20, 2, 20, 25});
    keyedPastTable.transparentIndex = 20;
    QTest::newRow("transparent index past the table")
        << RawGif(4, 1, table).add(rowFrame({1, 1, 1, 1})).add(keyedPastTable).withTrailer() << QSize(4, 1)
        << 2u << QString() << std::vector<std::uint32_t>{colour(1), colour(2), colour(1), opaqueBlack};
    // Without a table even index 0 has no colour, so the whole row is black.
    QTest::newRow("no colour table at all")
        << RawGif(4, 1, {}).add(rowFrame({0, 1, 2, 3})).withTrailer() << QSize(4, 1) << 1u << QString()
        << std::vector<std::uint32_t>(4, opaqueBlack);

    // Code 40 comes when the table reaches only 34: no encoder writes it.
    const RawGif::Frame badAfterTwoPixels = withCodes(rowFrame({0, 0, 0, 0}), {32, 2, 2, 40, 3, 33});
    // The two literals before code 40 arrive; the other two pixels still show the first frame. The
    // frame that breaks counts as the last one, so the third is not reached and the count is 2.
    QTest::newRow("bad code in the second of three frames")
        << RawGif(4, 1, table)
               .add(rowFrame({1, 1, 1, 1}))
               .add(badAfterTwoPixels)
               .add(rowFrame({5, 5, 5, 5}))
               .withTrailer()
        << QSize(4, 1) << 2u << QStringLiteral("bad data in frame 2")
        << std::vector<std::uint32_t>{colour(2), colour(2), colour(1), colour(1)};
    // Nothing is drawn before the error, yet the second frame still counts and shows the first
    // frame's picture unchanged.
    QTest::newRow("bad first code") << RawGif(4, 1, table)
                                           .add(rowFrame({1, 1, 1, 1}))
                                           .add(withCodes(rowFrame({0}), {32, 40}))
                                           .withTrailer()
                                    << QSize(4, 1) << 2u << QStringLiteral("bad data in frame 2")
                                    << std::vector<std::uint32_t>(4, colour(1));
    // At code size 9 a literal can exceed what any colour table or pixel holds.
    QTest::newRow("literal past 255")
        << RawGif(4, 1, table)
               .add(rowFrame({1, 1, 1, 1}))
               .add(withCodes(rowFrame({0, 0}), {512, 2, 300, 513}, 9))
               .withTrailer()
        << QSize(4, 1) << 2u << QStringLiteral("bad data in frame 2")
        << std::vector<std::uint32_t>{colour(2), colour(1), colour(1), colour(1)};

    // The second frame's six codes of 6 bits fill five bytes; cutting its last two and the terminator leaves
    // the clear code and three pixels.
    QTest::newRow("cut in the second frame's data")
        << twoFrames.blocks().chopped(3) << QSize(4, 1) << 2u << QStringLiteral("data ends in frame 2")
        << std::vector<std::uint32_t>{colour(2), colour(3), colour(4), colour(1)};
    // The three bytes begin a graphic control extension and end after its length byte. Both frames
    // are whole, so their pixels are complete, and the message names the last frame that was read.
    QTest::newRow("cut in an extension after complete frames")
        << twoFrames.blocks() + QByteArray::fromHex("21f904") << QSize(4, 1) << 2u
        << QStringLiteral("data ends in frame 2")
        << std::vector<std::uint32_t>{colour(2), colour(3), colour(4), colour(5)};
    // Just the terminator of the sub-blocks is missing here. Every pixel has its code, so this is
    // not reported as damage.
    QTest::newRow("cut after the last pixel's code")
        << twoFrames.blocks().chopped(1) << QSize(4, 1) << 2u << QString()
        << std::vector<std::uint32_t>{colour(2), colour(3), colour(4), colour(5)};
    // The letter j, 0x6a, is neither an image (0x2c), an extension (0x21) nor the trailer (0x3b).
    QTest::newRow("a byte that starts no block after complete frames")
        << twoFrames.blocks() + QByteArray("junk") << QSize(4, 1) << 2u
        << QStringLiteral("bad data in frame 2")
        << std::vector<std::uint32_t>{colour(2), colour(3), colour(4), colour(5)};
    // A frame of 65535 x 65535 would need more than four thousand million pixels from a single
    // literal. Unlike a frame with bad codes it is not counted: the two before it remain.
    RawGif::Frame tooLarge = rowFrame({0});
    tooLarge.width = tooLarge.height = 65535;
    QTest::newRow("frame too large to be real after complete frames")
        << RawGif(twoFrames).add(tooLarge).withTrailer() << QSize(4, 1) << 2u
        << QStringLiteral("bad data in frame 2")
        << std::vector<std::uint32_t>{colour(2), colour(3), colour(4), colour(5)};
    // Empty sub-blocks that lead to the trailer lose no frame and are passed over without a
    // message.
    QTest::newRow("stray empty sub-blocks before the trailer")
        << twoFrames.blocks() + QByteArray(2, '\0') + ';' << QSize(4, 1) << 2u << QString()
        << std::vector<std::uint32_t>{colour(2), colour(3), colour(4), colour(5)};
    // Skipping 61 bytes leaves the frame without what precedes it: 6 for the signature, 7 for the
    // screen and 16 * 3 for the colour table. An image after the stray zero is not read, unlike
    // the trailer in the row above.
    QTest::newRow("an empty sub-block between frames")
        << twoFrames.blocks() + QByteArray(1, '\0') + RawGif(4, 1, table).add(rowFrame({0})).blocks().mid(61)
        << QSize(4, 1) << 2u << QStringLiteral("bad data in frame 2")
        << std::vector<std::uint32_t>{colour(2), colour(3), colour(4), colour(5)};
    // The data ends exactly between two blocks, which counts as a proper end.
    QTest::newRow("only the trailer missing")
        << twoFrames.blocks() << QSize(4, 1) << 2u << QString()
        << std::vector<std::uint32_t>{colour(2), colour(3), colour(4), colour(5)};

    // The frame starts at column 1 and is 3 wide, so the canvas becomes 1 + 3 = 4 wide and column
    // 0 stays transparent.
    QTest::newRow("screen of zero size: the first frame's extent")
        << RawGif(0, 0, table).add(rowFrame({1, 2, 3}, 1)).withTrailer() << QSize(4, 1) << 1u << QString()
        << std::vector<std::uint32_t>{transparent, colour(1), colour(2), colour(3)};
}

// Browsers keep drawing where the file is wrong but readable, and end the animation where it is cut off or
// goes bad, with the pixels that arrived; both ways of reading agree, and say where it broke off.
void TestImage::damagedFileShowsWhatBrowsersShow() {
    QFETCH(QByteArray, content);
    QFETCH(QSize, canvas);
    QFETCH(std::uint32_t, frames);
    QFETCH(QString, damage);
    QFETCH(std::vector<std::uint32_t>, lastFrame);
    FixtureFiles files;
    const QString path = files.writeBytes(content);
    Image image = Image::load(fsPath(path));
    QVERIFY2(image.hasImage(), image.loadFailure().message().c_str());
    QCOMPARE(QSize(int(image.width()), int(image.height())), canvas);
    QCOMPARE(image.frameCount(frameDimensionTime), frames);
    QCOMPARE(damageText(image.damage()), damage);
    // The last frame is where the damage shows, and composing it brings in the frames before it.
    QVERIFY(image.selectActiveFrame(frameDimensionTime, frames - 1).ok());
    QCOMPARE(rowOf(*image.activeFrame(), 0), lastFrame);

    Result<FrameStream> stream = FrameStream::open(fsPath(path));
    QVERIFY(stream.ok());
    // The stream reports the damage as soon as it is open, before any frame has been taken from
    // it.
    QCOMPARE(damageText(stream->damage()), damage);
    const std::vector<Canvas> streamed = streamAll(path);
    QCOMPARE(streamed.size(), std::size_t(frames));
    // Comparing all the bytes covers alpha and hidden colour values too, which rowOf folds
    // together.
    QVERIFY(streamed.back().rgba == image.activeFrame()->rgba);

    // Shown before the codes of its later frames are followed, a big file ends up the same once they are,
    // and so does a twin made before that.
    DecodeLimits checkLater;
    // With this limit set, hasImage() may hold while the check is still to come; finishCheck()
    // completes it.
    checkLater.checkLater = true;
    Image shown =
        Image::load(fsPath(files.writeBytes(framesmith::testing::withLongComment(content))), checkLater);
    QVERIFY(shown.hasImage());
    // Until the check is done the count may include frames that turn out to lie past the damage,
    // so it can be too high but not too low.
    QVERIFY(shown.frameCount(frameDimensionTime) >= frames);
    // The twin is made before the check on purpose: it must reach the same end through a check of
    // its own.
    Image twin = shown.twin();
    for (Image* opened : {&shown, &twin}) {
        // The return value is left aside because the lines below look at what the check leaves
        // behind: count, damage and pixels.
        static_cast<void>(opened->finishCheck());
        QVERIFY(!opened->checkPending());
        QCOMPARE(opened->frameCount(frameDimensionTime), frames);
        QCOMPARE(damageText(opened->damage()), damage);
        QVERIFY(opened->selectActiveFrame(frameDimensionTime, frames - 1).ok());
        QCOMPARE(rowOf(*opened->activeFrame(), 0), lastFrame);
    }

    // A big file opened with workers has the codes of its later frames followed by them, to the same end.
    WorkerPool pool(3);
    DecodeLimits onPool;
    onPool.pool = &pool;
    Image checked =
        Image::load(fsPath(files.writeBytes(framesmith::testing::withLongComment(content))), onPool);
    QVERIFY(checked.hasImage());
    QCOMPARE(checked.frameCount(frameDimensionTime), frames);
    QCOMPARE(damageText(checked.damage()), damage);
    QVERIFY(checked.selectActiveFrame(frameDimensionTime, frames - 1).ok());
    QCOMPARE(rowOf(*checked.activeFrame(), 0), lastFrame);
}

// The stored loop count and the number of plays are separate columns, as a missing count and a
// count of 0 mean different things: play once, and play forever, which is written as 0 plays.
void TestImage::frameInfoAndLoopComeFromTheIndex_data() {
    QTest::addColumn<std::optional<int>>("loopCount");
    QTest::addColumn<std::optional<std::uint32_t>>("storedLoop");
    QTest::addColumn<std::uint32_t>("plays");
    QTest::newRow("no loop extension: once") << std::optional<int>() << std::optional<std::uint32_t>() << 1u;
    QTest::newRow("count 0: forever") << std::optional<int>(0) << std::optional<std::uint32_t>(0) << 0u;
    // The stored number counts repeats after the first showing, so 2 gives 1 + 2 = 3 plays.
    QTest::newRow("count 2: once and twice more")
        << std::optional<int>(2) << std::optional<std::uint32_t>(2) << 3u;
}

// Checks what is known about the frames without selecting any: rectangle, delays, disposal,
// blending and looping. The image is const to hold the test to that.
void TestImage::frameInfoAndLoopComeFromTheIndex() {
    QFETCH(std::optional<int>, loopCount);
    QFETCH(std::optional<std::uint32_t>, storedLoop);
    QFETCH(std::uint32_t, plays);
    FixtureGif gif{4,
                   3,
                   fourColours,
                   {frameAt(0, 0, 4, 3, std::vector<std::uint8_t>(12, 0)), frameAt(1, 2, 2, 1, {1, 2})}};
    // One hundredth of a second is stored as 0.01 s but played as 0.1 s, while the 25 of the
    // second frame is long enough to be played as stored.
    gif.frames[0].delayCentiseconds = 1;
    gif.frames[1].delayCentiseconds = 25;
    gif.frames[1].disposal = 3;
    FixtureFiles files;
    const QString path = files.path(QStringLiteral("looped.gif"));
    QVERIFY(writeFixtureGif(gif, path, loopCount));
    const Image image = Image::load(fsPath(path));
    QVERIFY(image.hasImage());
    const FrameInfo first = image.frameInfo(0);
    QCOMPARE(first.delaySeconds(), 0.01);
    QCOMPARE(first.playedDelaySeconds(), 0.1); // browsers' rule for tiny delays
    const FrameInfo second = image.frameInfo(1);
    QCOMPARE(QRect(second.left, second.top, second.width, second.height), QRect(1, 2, 2, 1));
    QCOMPARE(second.delaySeconds(), 0.25);
    QCOMPARE(second.playedDelaySeconds(), 0.25);
    QCOMPARE(second.disposal, Disposal::RestorePrevious);
    QCOMPARE(second.blend, Blend::Over);
    // An absent loop extension must stay an empty optional here and not turn into 0.
    QCOMPARE(image.loop().stored, storedLoop);
    QCOMPARE(image.loop().plays, plays);
    QVERIFY(!image.damage());
}

void TestImage::frameDimensionAndSelection() {
    FixtureFiles files;
    Image image = Image::load(fsPath(files.write(solidFramesGif(4, 2, 3))));
    QVERIFY(image.hasImage());
    QCOMPARE(image.frameDimensionsCount(), 1u);
    QCOMPARE(image.frameDimensionsList(), std::vector<Guid>{frameDimensionTime});
    QCOMPARE(image.frameCount(frameDimensionTime), 3u);
    // A dimension the image does not know has no frames, rather than those of the time dimension.
    QCOMPARE(image.frameCount(Guid{{0x01}}), 0u);
    QCOMPARE(image.width(), 4u);
    QCOMPARE(image.height(), 2u);
    QCOMPARE(image.activeFrameIndex(), 0u);

    QVERIFY(image.selectActiveFrame(frameDimensionTime, 2).ok());
    // The corner pixel shows the fill of the frame, which has the frame's own number as its colour
    // index.
    QCOMPARE(pixelAt(*image.activeFrame(), 3, 1), fixturePaletteColour(2));
    // A refused selection leaves the frame that was active.
    QCOMPARE(image.selectActiveFrame(frameDimensionTime, 3).error, ImagingError::FrameOutOfRange);
    // The highest 16-bit number is an index like any other and must not pass for "last frame" or
    // "none".
    QCOMPARE(image.selectActiveFrame(frameDimensionTime, 65535).error, ImagingError::FrameOutOfRange);
    // Index 1 exists, but not in this dimension, so the selection is refused with the same error
    // as an index past the end.
    QCOMPARE(image.selectActiveFrame(Guid{}, 1).error, ImagingError::FrameOutOfRange);
    QCOMPARE(image.activeFrameIndex(), 2u);
    QCOMPARE(pixelAt(*image.activeFrame(), 3, 1), fixturePaletteColour(2));
}

void TestImage::imageWithoutFileIsEmpty() {
    Image image;
    QVERIFY(!image.hasImage());
    // No load was tried, so there is no failure to report, although there is no image either.
    QCOMPARE(image.loadFailure().error, ImagingError::None);
    QCOMPARE(image.frameDimensionsCount(), 0u);
    QVERIFY(image.frameDimensionsList().empty());
    QCOMPARE(image.frameCount(frameDimensionTime), 0u);
    QCOMPARE(image.width(), 0u);
    QCOMPARE(image.height(), 0u);
    QVERIFY(image.activeFrame() == nullptr);
    // Without an image even index 0 gives NoImage, which callers can tell from an index out of
    // range.
    QCOMPARE(image.selectActiveFrame(frameDimensionTime, 0).error, ImagingError::NoImage);
    QImage target(4, 4, QImage::Format_RGBA8888);
    // A new QImage has undefined pixels; the check below needs a known start to show that drawing
    // left them alone.
    target.fill(Qt::transparent);
    QPainter painter(&target);
    image.draw(painter, QRect(0, 0, 4, 4));
    painter.end();
    QCOMPARE(target.pixelColor(1, 1).alpha(), 0);
}

// The content column says what the file holds, and null content says that no ordinary file is to
// be written. The name then tells which obstacle the test has to set up.
void TestImage::loadFailuresSayWhy_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ImagingError>("expected");
    QTest::newRow("missing file") << QStringLiteral("absent.gif") << QByteArray()
                                  << ImagingError::FileNotFound;
    QTest::newRow("folder") << QStringLiteral("folder") << QByteArray() << ImagingError::ReadFailed;
    // Opening a pipe for reading normally waits for a writer. The load has to come back with an
    // error instead of hanging.
    QTest::newRow("pipe with no writer")
        << QStringLiteral("pipe") << QByteArray() << ImagingError::ReadFailed;
    // The system reports a path that leads through a file differently from a missing one; both
    // count as not found.
    QTest::newRow("path through a file")
        << QStringLiteral("file/inside.gif") << QByteArray() << ImagingError::FileNotFound;
    // QByteArray("") is empty but not null, unlike QByteArray(), so the test does create this
    // file, with no bytes in it.
    QTest::newRow("empty file") << QStringLiteral("empty.gif") << QByteArray("")
                                << ImagingError::NotDecodable;
    QTest::newRow("text") << QStringLiteral("text.gif") << QByteArray("not an image at all")
                          << ImagingError::NotDecodable;
    // Six bytes are the signature alone, without the screen size that must follow it.
    QTest::newRow("header only") << QStringLiteral("header.gif") << QByteArray("GIF89a")
                                 << ImagingError::NotDecodable;
    // Its first words make a screen of 223 Mpx, but no image follows: not "too large", not a GIF at all.
    QTest::newRow("text that starts like a GIF")
        << QStringLiteral("notes.gif")
        << QByteArray("GIF89a is the format this text is about, but it is no GIF image.")
        << ImagingError::NotDecodable;
}

void TestImage::loadFailuresSayWhy() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(ImagingError, expected);
    FixtureFiles files;
    const QString path = files.path(name);
    if (name == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (name == QStringLiteral("pipe")) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (name.startsWith(QStringLiteral("file/"))) {
        // An empty ordinary file takes the place of the folder that the path goes through.
        QFile blocker(files.path(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (!content.isNull()) {
        // Rows with null content do not get here, so nothing is created for the missing file. The
        // file closes at the end of this block, and its bytes are on disk before the load.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    Image image = Image::load(fsPath(path));
    QVERIFY(!image.hasImage());
    QCOMPARE(image.loadFailure().error, expected);
    QCOMPARE(image.frameCount(frameDimensionTime), 0u);
    // Every kind of failure needs a text to show, not just an error code.
    QVERIFY(!image.loadFailure().message().empty());
}

void TestImage::limitsAreHonoured() {
    FixtureFiles files;
    const std::filesystem::path path = fsPath(files.write(solidFramesGif(8, 8, 5)));
    DecodeLimits fewFrames;
    // The file has 5 frames. The limit shortens the animation to its first 3 instead of refusing
    // it.
    fewFrames.maxFrameCount = 3;
    QCOMPARE(Image::load(path, fewFrames).frameCount(frameDimensionTime), 3u);
    QVERIFY(!Image::load(path, fewFrames).damage()); // a limit of ours, not damage to the file
    DecodeLimits smallCanvas;
    // The canvas has 8 * 8 = 64 pixels, one more than allowed, so this limit refuses the file
    // altogether.
    smallCanvas.maxCanvasPixels = 63;
    QCOMPARE(Image::load(path, smallCanvas).loadFailure().error, ImagingError::TooLarge);
    DecodeLimits smallFile;
    smallFile.maxFileBytes = 16;
    QCOMPARE(Image::load(path, smallFile).loadFailure().error, ImagingError::TooLarge);
    // The stream applies the limit on file size with the same error as the image does.
    QCOMPARE(FrameStream::open(path, smallFile).failure().error, ImagingError::TooLarge);
}

void TestImage::randomAccessMatchesTheStream_data() {
    QTest::addColumn<std::size_t>("cacheBytes");
    QTest::newRow("default budget") << DecodeLimits{}.maxCachedBytes;
    // A canvas takes 6 * 4 * 4 = 96 bytes, so 768 bytes hold eight of them out of 61.
    QTest::newRow("room for a few canvases") << std::size_t(6 * 4 * 4 * 8);
    // With nothing kept, an earlier frame has to be composed again from the frames it builds on.
    QTest::newRow("no room to keep any") << std::size_t(0);
}

// Compares every frame reached out of order with the stream, which composes them strictly in
// order. The cache budget may change the work needed but not a single byte of the result.
void TestImage::randomAccessMatchesTheStream() {
    QFETCH(std::size_t, cacheBytes);
    FixtureFiles files;
    const QString path = files.write(mixedHistoryGif(61));
    const std::vector<Canvas> expected = streamAll(path);
    QCOMPARE(expected.size(), std::size_t(61));
    DecodeLimits limits;
    limits.maxCachedBytes = cacheBytes;
    Image image = Image::load(fsPath(path), limits);
    // Last to first, as the batch split walks, then a few jumps.
    for (std::uint32_t index = 61; index-- > 0;) {
        // The loop tests the index before lowering it, so it runs from 60 to 0 and the unsigned
        // value does not wrap inside the body.
        QVERIFY(image.selectActiveFrame(frameDimensionTime, index).ok());
        QVERIFY2(image.activeFrame()->rgba == expected[index].rgba, qPrintable(QString::number(index)));
    }
    for (std::uint32_t index : {30u, 7u, 60u, 8u, 0u, 31u}) {
        QVERIFY(image.selectActiveFrame(frameDimensionTime, index).ok());
        QVERIFY2(image.activeFrame()->rgba == expected[index].rgba, qPrintable(QString::number(index)));
    }
}

// Frames as big as a video's are decoded on other threads ahead of a walk forward; whatever order they are
// asked for in, they must be what the format's rules give, read the plainest way: a transparent canvas, the
// previous frame's disposal carried out, then the frame's pixels except the transparent index.
void TestImage::bigFramesMatchAPlainReadingOfTheRules() {
    constexpr int width = 640;
    constexpr int height = 480;
    FixtureGif gif{width, height, fourColours, {}};
    std::uint32_t state = 7;
    for (int k = 0; k < 14; ++k) {
        // From the second frame on, rectangles vary in size and place but stay on the screen.
        // Frame 10 reaches furthest right, 170 + 430 = 600 of 640, and frame 13 furthest down, 149
        // + 291 = 440 of 480. The plain reading below does no clipping, so other numbers must keep
        // to this.
        const int frameWidth = k == 0 ? width : 300 + k * 13 % 300;
        const int frameHeight = k == 0 ? height : 200 + k * 7 % 250;
        std::vector<std::uint8_t> indices;
        for (int i = 0; i < frameWidth * frameHeight; ++i) {
            // The state moves on every 29 pixels, which gives runs of one index where noise would
            // give single pixels.
            if (i % 29 == 0)
                state = state * 1664525u + 1013904223u;
            indices.push_back(std::uint8_t((state >> 28) % 4));
        }
        FixtureFrame frame =
            frameAt(k == 0 ? 0 : k * 37 % 200, k == 0 ? 0 : k * 23 % 150, frameWidth, frameHeight, indices);
        frame.disposal = k % 4;
        frame.transparentIndex = k % 3 == 0 ? 2 : -1;
        gif.frames.push_back(frame);
    }
    // From here on the rules are carried out on a plain array of colours, without the decoder, to
    // get each frame's expected picture.
    std::vector<std::vector<std::uint32_t>> expected;
    std::vector<std::uint32_t> canvas(width * height, transparent);
    std::vector<std::uint32_t> beforeFrame = canvas;
    for (std::size_t k = 0; k < gif.frames.size(); ++k) {
        const FixtureFrame& frame = gif.frames[k];
        // Taken before the frame is drawn, as disposal 3 must bring back the canvas without it.
        beforeFrame = canvas;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const int index = frame.indices[std::size_t(y * frame.width + x)];
                // Frames without transparency have -1 here, which no index equals, so all their
                // pixels are drawn.
                if (index != frame.transparentIndex)
                    canvas[std::size_t((frame.top + y) * width + frame.left + x)] = fourColours[index];
            }
        // The picture is recorded before the disposal, which is seen first in the next frame.
        // Frame 2, with disposal 2, is expected whole, and its rectangle of 326 x 214 at (74, 46)
        // is cleared for frame 3.
        expected.push_back(canvas);
        // The whole rectangle is cleared, including pixels the frame itself left transparent.
        // Disposals 0 and 1 fall through both branches and keep the canvas.
        if (frame.disposal == 2)
            for (int y = 0; y < frame.height; ++y)
                std::fill_n(canvas.begin() + (frame.top + y) * width + frame.left, frame.width, transparent);
        else if (frame.disposal == 3)
            canvas = beforeFrame;
    }
    // Brings a decoded canvas into the same flat form as the expected one, with hidden pixels all
    // alike.
    const auto pixels = [](const Canvas& composed) {
        std::vector<std::uint32_t> all;
        for (int y = 0; y < composed.height; ++y) {
            const std::vector<std::uint32_t> row = rowOf(composed, y);
            all.insert(all.end(), row.begin(), row.end());
        }
        return all;
    };
    FixtureFiles files;
    const QString path = files.write(gif);
    const std::vector<Canvas> streamed = streamAll(path);
    QCOMPARE(streamed.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        QVERIFY2(pixels(streamed[k]) == expected[k], qPrintable(QString::number(k)));
    // Steps back, jumps and walks on, so that frames decoded ahead are dropped and started anew.
    DecodeLimits fewCanvases;
    // Room for 12 canvases of 1,228,800 bytes each, fewer than the 14 frames, so the image cannot
    // keep them all.
    fewCanvases.maxCachedBytes = std::size_t(width) * height * 4 * 12;
    Image image = Image::load(fsPath(path), fewCanvases);
    // The order steps back (13, 12), walks on (3, 4, 5), jumps ahead (11), starts over (0, 1, 2)
    // and ends with a fall from the last frame to 6.
    for (std::uint32_t index : {13u, 12u, 3u, 4u, 5u, 11u, 0u, 1u, 2u, 9u, 10u, 13u, 6u}) {
        QVERIFY(image.selectActiveFrame(frameDimensionTime, index).ok());
        QVERIFY2(pixels(*image.activeFrame()) == expected[index], qPrintable(QString::number(index)));
    }
}

void TestImage::countsAndIndicesAreNotCutTo16Bits() {
    FixtureFiles files;
    const QString path = files.write(solidFramesGif(1, 1, 70000));
    Image image = Image::load(fsPath(path));
    // Cut to 16 bits the count would come out as 70000 - 65536 = 4464.
    QCOMPARE(image.frameCount(frameDimensionTime), 70000u);
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 69999).ok());
    // The index has to come back whole as well; cut, it would be 4463.
    QCOMPARE(image.activeFrameIndex(), 69999u);
    // In a 1x1 frame the marker (colour k + 1) covers the fill.
    QCOMPARE(pixelAt(*image.activeFrame(), 0, 0), fixturePaletteColour(70000 % 256));
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 65536).ok());
    QCOMPARE(pixelAt(*image.activeFrame(), 0, 0), fixturePaletteColour(65537 % 256));
    Result<FrameStream> stream = FrameStream::open(fsPath(path));
    QCOMPARE(stream->frameCount(), 70000u);
}

// The command line streams several files at once, one thread each; streams share nothing.
void TestImage::streamsRunSideBySide() {
    FixtureFiles files;
    std::vector<QString> paths;
    std::vector<std::vector<Canvas>> alone;
    for (int file = 0; file < 4; ++file) {
        // The files have 40, 47, 54 and 61 frames, so the threads finish at different times and a
        // mix-up of files would change the counts.
        paths.push_back(files.write(mixedHistoryGif(40 + 7 * file), QStringLiteral("side%1.gif").arg(file)));
        alone.push_back(streamAll(paths.back()));
    }
    // Sized before any thread starts: each thread then writes to its own element, and the vector
    // does not move under them, so no lock is needed.
    std::vector<std::vector<Canvas>> together(paths.size());
    std::vector<std::thread> threads;
    // The number is captured by value because the loop goes on changing it while the threads run;
    // the vectors are captured by reference and outlive the threads.
    for (std::size_t file = 0; file < paths.size(); ++file)
        threads.emplace_back([&, file] { together[file] = streamAll(paths[file]); });
    // All threads must be done before their results are read.
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t file = 0; file < paths.size(); ++file) {
        QCOMPARE(together[file].size(), alone[file].size());
        for (std::size_t frame = 0; frame < alone[file].size(); ++frame)
            QVERIFY(together[file][frame].rgba == alone[file][frame].rgba);
    }
}

// A PNG without animation goes through the same interface as an animation with a single frame. One
// half-transparent colour and one opaque pixel show that colour and alpha both come through
// unchanged.
void TestImage::stillImageIsOneFrame() {
    QImage picture(3, 2, QImage::Format_RGBA8888);
    picture.fill(QColor(10, 20, 30, 128));
    picture.setPixelColor(2, 1, QColor(200, 100, 50, 255));
    FixtureFiles files;
    const QString path = files.path(QStringLiteral("still.png"));
    QVERIFY(QImageWriter(path).write(picture));
    Image image = Image::load(fsPath(path));
    QVERIFY(image.hasImage());
    QCOMPARE(image.frameCount(frameDimensionTime), 1u);
    QCOMPARE(image.width(), 3u);
    // Pixel (2, 1), the opaque one: row 1, then two pixels of four bytes.
    const std::uint8_t* corner = image.activeFrame()->row(1) + 8;
    QCOMPARE((std::vector<int>{corner[0], corner[1], corner[2], corner[3]}),
             (std::vector<int>{200, 100, 50, 255}));
    QCOMPARE(int(image.activeFrame()->rgba[3]), 128); // straight alpha, not premultiplied
    QCOMPARE(image.selectActiveFrame(frameDimensionTime, 1).error, ImagingError::FrameOutOfRange);
}

// Two pixels are drawn into a 4 x 2 rectangle at (1, 1), so each becomes a 2 x 2 block: red in
// columns 1 and 2, blue in columns 3 and 4, both in rows 1 and 2.
void TestImage::drawScalesIntoTheTarget() {
    FixtureFiles files;
    Image image =
        Image::load(fsPath(files.write(FixtureGif{2, 1, fourColours, {frameAt(0, 0, 2, 1, {0, 2})}})));
    QImage target(6, 4, QImage::Format_RGBA8888);
    target.fill(Qt::black);
    QPainter painter(&target);
    image.draw(painter, QRect(1, 1, 4, 2));
    painter.end();
    QCOMPARE(target.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(target.pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(target.pixelColor(2, 2), QColor(Qt::red));
    // Column 3 touches the red block. Pure blue here shows that scaling does not blend
    // neighbouring pixels.
    QCOMPARE(target.pixelColor(3, 1), QColor(Qt::blue));
    QCOMPARE(target.pixelColor(4, 2), QColor(Qt::blue));
    // The corners lie outside the rectangle and must keep the black of the target.
    QCOMPARE(target.pixelColor(5, 3), QColor(Qt::black));
}

void TestImage::saveWritesTheActiveFrame() {
    FixtureFiles files;
    Image image = Image::load(fsPath(files.write(mixedHistoryGif(5))));
    QVERIFY(image.selectActiveFrame(frameDimensionTime, 4).ok());
    const QString path = files.path(QStringLiteral("4.png"));
    // Without an encoder saving fails before a file is created, so no empty file is left behind.
    QCOMPARE(image.save(fsPath(path), nullptr).error, ImagingError::NoEncoder);
    QVERIFY(!QFile::exists(path));
    QVERIFY(image.save(fsPath(path), &pngEncoder()).ok());
    const QImage written = QImageReader(path).read().convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(written.size(), QSize(6, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const QColor colour = written.pixelColor(x, y);
            // The mask removes the alpha byte from Qt's 0xAARRGGBB, and hidden pixels become the
            // marker, so both sides of the comparison have the form pixelAt gives.
            const std::uint32_t shown =
                colour.alpha() == 0 ? transparent : std::uint32_t(colour.rgb() & 0xffffff);
            QCOMPARE(shown, pixelAt(*image.activeFrame(), x, y));
        }
    // The encoder is valid here, so the error comes from the missing image alone.
    QCOMPARE(Image().save(fsPath(path), &pngEncoder()).error, ImagingError::NoImage);
}

void TestImage::framesDecodedAheadAreTheFramesDecodedHere_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<unsigned>("workers");
    // Frames below 256 Kpx are handed off only where a worker is idle, larger ones always.
    QTest::newRow("small frames, three workers") << 6 << 4 << 3u;
    // 640 * 480 is 307,200 pixels, above the 262,144 of 256 Kpx, while the 6 x 4 frames of the row
    // before are far below.
    QTest::newRow("big frames, three workers") << 640 << 480 << 3u;
    QTest::newRow("big frames, two workers") << 640 << 480 << 2u;
    QTest::newRow("big frames, one worker: none ahead") << 640 << 480 << 1u;
}

// Walks forward, jumps ahead and back again, so that decoding ahead starts over, and compares every frame
// with the same file's frames decoded on the caller's thread.
void TestImage::framesDecodedAheadAreTheFramesDecodedHere() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(unsigned, workers);
    FixtureFiles files;
    // Small sizes take the mixed animation, whose frames depend on the ones before them and which
    // sets its own 6 x 4 screen; big ones take solid frames of the size asked for. Both have 16
    // frames.
    const QString gif = files.write(width < 16 ? mixedHistoryGif(16) : solidFramesGif(width, height, 16));
    // Has to outlive the image that decodes on it, which is why it is declared first.
    WorkerPool pool(workers);
    DecodeLimits limits;
    limits.pool = &pool;
    Image ahead = Image::load(fsPath(gif), limits);
    // Opened without a pool, this image is the reference that decodes on the calling thread.
    Image here = Image::load(fsPath(gif));
    QCOMPARE(ahead.frameCount(frameDimensionTime), 16u);
    // The breaks in the walk are 6 to 10 and 5 to 13, which skip frames that may already be under
    // way, and 12 to 3, which goes back behind them.
    for (const std::uint32_t index : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 10u, 11u, 12u, 3u, 4u, 5u, 13u, 14u, 15u}) {
        QVERIFY(ahead.selectActiveFrame(frameDimensionTime, index).ok());
        QVERIFY(here.selectActiveFrame(frameDimensionTime, index).ok());
        QVERIFY2(ahead.activeFrame()->rgba == here.activeFrame()->rgba, qPrintable(QString::number(index)));
    }
}

QTEST_MAIN(TestImage)
#include "tst_image.moc"
