// Sprite sheets written by the split pipeline, read back by independent readers (QImage for the pages and the
// plain split's frames, QJsonDocument for the descriptions) and held against the plain split of the same
// file.

#include "BatchSplitter.h"
#include "EncodedFixtures.h"
#include "GifFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

// Writes small animations, splits them into sprite sheets, and checks that the pages and their
// JSON descriptions give back the frames. The main test splits each fixture twice with the same
// frames and names: the plain split supplies the reference images and, through frames.json, the
// delays, and the sheet is rebuilt frame by frame against them. The expected page sizes are worked
// out by hand in the data table. Other tests cover the memory budget, layouts that no page can
// hold, and writing straight into a chosen folder. Each test works in a temporary folder of its
// own.
enum class Fixture { Solid7, Solid11, MovingSprite, FfmpegApng };

// Delays of 0 and 1 cs among them, which browsers play as 10 cs.
FixtureGif solidGif(int width, int height, int count) {
    FixtureGif gif = solidFramesGif(width, height, count);
    // Seven frames get 0, 7, 2, 9, 4, 11 and 6 cs. The delay of 1 cs first comes at frame 7 (49 %
    // 12), so the eleven-frame fixture has it and the seven-frame one does not.
    for (std::size_t k = 0; k < gif.frames.size(); ++k)
        gif.frames[k].delayCentiseconds = int(k * 7 % 12);
    return gif;
}

// A 4 x 3 sprite moving over a transparent 20 x 16 screen, cleared after each frame: even frames draw one
// pattern and odd frames another, each at its own place, and frame 5 draws nothing at all; frames 6 and 7
// repeat frame 5's empty screen and frame 4 exactly.
FixtureGif movingSpriteGif() {
    FixtureGif gif;
    gif.width = 20;
    gif.height = 16;
    for (int index = 0; index < 256; ++index)
        gif.globalPalette.push_back(fixturePaletteColour(index));
    // Index 0 is transparent and disposal 2 clears the sprite's rectangle before the next frame.
    // The pattern has an opaque pixel on each of its four edges, so trimming keeps the full 4 x 3
    // box.
    const auto sprite = [](int left, int top, std::uint8_t colour) {
        FixtureFrame frame;
        frame.left = left;
        frame.top = top;
        frame.width = 4;
        frame.height = 3;
        frame.transparentIndex = 0;
        frame.disposal = 2;
        frame.indices = {colour, 0, colour, 9, 9, colour, 9, 9, 0, colour, 0, colour};
        return frame;
    };
    // The sprite goes from (0, 1) to (12, 9) in five steps, staying inside the screen.
    for (int k = 0; k < 5; ++k)
        gif.frames.push_back(sprite(k * 3, k * 2 + 1, std::uint8_t(k % 2 ? 40 : 80)));
    // Colour 0 alone would leave the pattern's 9s visible, so all twelve indices are set to the
    // transparent one.
    FixtureFrame nothing = sprite(2, 2, 0);
    nothing.indices.assign(12, 0);
    gif.frames.push_back(nothing);
    gif.frames.push_back(nothing);
    // Same place and colour as frame 4, where k * 3 = 12 and k * 2 + 1 = 9, but not next to it,
    // which matters to the rows that set unique.
    gif.frames.push_back(sprite(12, 9, 80));
    // The delays run 0, 1, 2, 0, 1, 2, 0, 1 cs, so repeated pictures do not all share one delay:
    // the empty frames 5 and 6 have 2 and 0.
    for (std::size_t k = 0; k < gif.frames.size(); ++k)
        gif.frames[k].delayCentiseconds = int(k % 3);
    return gif;
}

// Returns false when the fixture could not be written, which the main test takes as a reason to
// skip the row.
bool writeFixture(Fixture fixture, const QString& path) {
    switch (fixture) {
    case Fixture::Solid7:
        return writeFixtureGif(solidGif(8, 6, 7), path);
    case Fixture::Solid11:
        return writeFixtureGif(solidGif(10, 8, 11), path);
    case Fixture::MovingSprite:
        return writeFixtureGif(movingSpriteGif(), path);
    case Fixture::FfmpegApng:
        return writeFfmpegApng(path);
    }
    // Reached only by a value outside the enumerators, as each case returns.
    return false;
}

// A file that cannot be opened or parsed gives an empty object, so the caller's comparisons fail
// on missing values; a parse error is also printed, to tell the two apart.
QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << path << error.errorString();
    return document.object();
}

// A missing key reads as 0, so an absent box becomes an empty rectangle at the origin.
QRect rectOf(const QJsonObject& box) {
    return QRect(box["x"].toInt(), box["y"].toInt(), box["w"].toInt(), box["h"].toInt());
}

// The same pixels, a pixel transparent in both counting as equal whatever its colour.
bool samePixels(const QImage& a, const QImage& b) {
    // Both images are brought to one byte order, red, green, blue, alpha, so that four bytes can
    // be compared at once and the fourth is the alpha.
    const QImage left = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage right = b.convertToFormat(QImage::Format_RGBA8888);
    if (left.size() != right.size())
        return false;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const uchar* p = left.constScanLine(y) + 4 * x;
            const uchar* q = right.constScanLine(y) + 4 * x;
            // A pixel transparent in just one image still counts as a difference, since its alpha
            // bytes differ.
            if (!(p[3] == 0 && q[3] == 0) && std::memcmp(p, q, 4) != 0)
                return false;
        }
    }
    return true;
}

// The frame as the description rebuilds it: its rectangle cut from the page and put where it sits in the
// frame.
QImage rebuiltFrame(const QImage& page, const QJsonObject& entry) {
    // The frame takes its untrimmed size from the entry, so the result can be compared with the
    // plain split's whole image.
    const QJsonObject sourceSize = entry["sourceSize"].toObject();
    QImage frame(sourceSize["w"].toInt(), sourceSize["h"].toInt(), QImage::Format_RGBA8888);
    // A new QImage holds undefined pixels; what trimming cut away has to read as transparent.
    frame.fill(Qt::transparent);
    // The first rectangle is in page coordinates, the second in frame coordinates. The copy takes
    // its size from the first and its place from the second, without checking bounds, so the
    // caller must first have checked that the sizes agree and that the second lies inside the
    // frame.
    const QRect from = rectOf(entry["frame"].toObject());
    const QRect to = rectOf(entry["spriteSourceSize"].toObject());
    const QImage cut = page.copy(from).convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < cut.height(); ++y)
        std::memcpy(frame.scanLine(to.y() + y) + 4 * to.x(), cut.constScanLine(y),
                    std::size_t(4 * cut.width()));
    return frame;
}

// A failure is kept as the number of its alternative in the SplitFailure variant, enough to name
// its kind in a test message.
struct SplitRun {
    bool succeeded = false;
    QStringList failures;
};

SplitRun split(const SplitSettings& settings, const QString& source) {
    SplitRun run;
    BatchSplitter splitter(
        settings, [&run](const SplitFailure& failure) { run.failures << QString::number(failure.index()); });
    run.succeeded = splitter.run({source.toStdString()}, [](const SplitProgress&) {});
    return run;
}

// Milliseconds browsers play each written frame for, from the fixture's own delays and the frames each
// written one stands for (frames.json's "written").
QMap<QString, double> playedMilliseconds(const QString& framesJson, Fixture fixture) {
    // The source was split alone, so the first entry of "files" is the one wanted.
    const QJsonObject file = readJson(framesJson)["files"].toArray().first().toObject();
    const QJsonArray frames = file["frames"].toArray();
    QMap<QString, double> played;
    // With unique set, one written file can stand for several frames, and their times add up:
    // frames 5 and 6 of the moving sprite, at 2 and 0 cs, give 20 + 100 = 120 ms.
    for (const QJsonValue written : file["written"].toArray()) {
        double milliseconds = 0;
        for (const QJsonValue index : written["frames"].toArray()) {
            const QJsonObject delay = frames[index.toInt()].toObject()["delay"].toObject();
            // The delay is a fraction of a second: 7/100 gives 70 ms, which stays, while 1/100
            // gives 10 ms, which counts as 100.
            const double stored = 1000.0 * delay["numerator"].toDouble() / delay["denominator"].toDouble();
            // The browsers' rule, restated here from what they do, not from the engine.
            milliseconds += stored <= 10.0 ? 100.0 : stored;
        }
        // APNG delays need not be whole hundredths, so the sum is rounded to a thousandth of a
        // millisecond: a delay of 1/30 s would be expected as 33.333.
        played[written["file"].toString()] =
            fixture == Fixture::FfmpegApng ? std::round(milliseconds * 1e3) / 1e3 : milliseconds;
    }
    return played;
}

} // namespace

class SpriteSheetTest : public QObject {
    Q_OBJECT

  private slots:
    // QTest calls this before each test function and each data row. Replacing the pointer deletes
    // the previous folder, so files of one row cannot be mistaken for those of the next.
    void init() {
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
    }

    // Each row is split twice, plainly and as a sheet: every entry of every page must rebuild its frame pixel
    // for pixel, last as long as browsers play it, and lie inside its page apart from the others by the
    // padding, which stays transparent.
    void sheetHoldsTheFramesOfThePlainSplit_data() {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<int>("columns"); // 0: the default
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<bool>("unique");
        QTest::addColumn<QString>("frames");
        QTest::addColumn<QString>("names");
        QTest::addColumn<int>("maxPageSide");
        QTest::addColumn<QStringList>("pageSizes"); // "WxH" each, in page order
        QTest::addColumn<int>("storedBoxes");       // distinct rectangles over all pages

        // 7 cells of 8 x 6: 2 columns give 16 x 24, the squarest (3 give 24 x 18, as long a side and more
        // area).
        QTest::newRow("most square grid") << Fixture::Solid7 << 0 << 0 << false << false << ""
                                          << "" << 8192 << QStringList{"16x24"} << 7;
        // Padding goes between cells and not around the page: 7 * 8 + 6 * 2 = 68.
        QTest::newRow("one row, padded") << Fixture::Solid7 << 7 << 2 << false << false << ""
                                         << "" << 8192 << QStringList{"68x6"} << 7;
        // Columns beyond the number of frames add no width: 7 * 8 = 56, not 50 * 8.
        QTest::newRow("more columns than frames") << Fixture::Solid7 << 50 << 0 << false << false << ""
                                                  << "" << 8192 << QStringList{"56x6"} << 7;
        // Three columns make 3 * 8 + 2 = 26 across, and seven frames need three rows, 3 * 6 + 2 =
        // 20 down. The last row holds one frame.
        QTest::newRow("three columns, last row short") << Fixture::Solid7 << 3 << 1 << false << false << ""
                                                       << "" << 8192 << QStringList{"26x20"} << 7;
        // Four frames are chosen, so two columns make two rows: 2 * 8 by 2 * 6.
        QTest::newRow("chosen frames, named") << Fixture::Solid7 << 2 << 0 << false << false << "1-3,5"
                                              << "{name}-{n:03}.png" << 8192 << QStringList{"16x12"} << 4;
        // Pages of at most 32 pixels: 3 x 3 cells of 10 x 8 with 1 pixel between them, then the 2 left.
        QTest::newRow("pages") << Fixture::Solid11 << 0 << 1 << false << false << ""
                               << "" << 32 << QStringList{"32x26", "21x8"} << 11;
        // A second 10 x 8 cell would need 20 pixels across or 16 down, both over 10, so each frame
        // gets its own page.
        QTest::newRow("pages of one frame") << Fixture::Solid11 << 0 << 0 << false << false << "0-2"
                                            << "" << 10 << QStringList{"10x8", "10x8", "10x8"} << 3;
        // The even frames share one box, the odd ones another, the empty ones a transparent pixel.
        QTest::newRow("trim, identical frames once") << Fixture::MovingSprite << 0 << 0 << true << false << ""
                                                     << "" << 8192 << QStringList{"9x3"} << 3;
        // The column count does not limit how many trimmed boxes share a row: all three stand side
        // by side, 4 + 3 + 4 + 3 + 1 = 15.
        QTest::newRow("trim, padded") << Fixture::MovingSprite << 2 << 3 << true << false << ""
                                      << "" << 8192 << QStringList{"15x3"} << 3;
        // Unique leaves out frame 6, but the sheet still needs the same three boxes.
        QTest::newRow("trim and unique") << Fixture::MovingSprite << 0 << 0 << true << true << ""
                                         << "" << 8192 << QStringList{"9x3"} << 3;
        // Unique joins the neighbouring empty frames 5 and 6 but not the distant twins 4 and 7.
        // That leaves 7 cells in three columns, 3 * 20 by 3 * 16, and untrimmed twins do not share
        // a box.
        QTest::newRow("untrimmed, unique") << Fixture::MovingSprite << 3 << 0 << false << true << ""
                                           << "" << 8192 << QStringList{"60x48"} << 7;
        // Planned as 8 pages of one 20 x 16 cell, the trimmed boxes fit the first.
        QTest::newRow("trim, fewer pages than planned")
            << Fixture::MovingSprite << 0 << 0 << true << false << ""
            << "" << 20 << QStringList{"9x3"} << 3;
        // Two boxes take 4 + 10 + 4 = 18 pixels; the third would reach 18 + 10 + 1 = 29, past 20,
        // so it starts a row below: 3 + 10 + 1 = 14.
        QTest::newRow("trim, a second row") << Fixture::MovingSprite << 0 << 10 << true << false << ""
                                            << "" << 20 << QStringList{"18x14"} << 3;
        QTest::newRow("APNG") << Fixture::FfmpegApng << 0 << 0 << false << false << ""
                              << "" << 8192 << QStringList{"128x144"} << 5;
    }

    void sheetHoldsTheFramesOfThePlainSplit() {
        QFETCH(Fixture, fixture);
        QFETCH(int, columns);
        QFETCH(int, padding);
        QFETCH(bool, trim);
        QFETCH(bool, unique);
        QFETCH(QString, frames);
        QFETCH(QString, names);
        QFETCH(int, maxPageSide);
        QFETCH(QStringList, pageSizes);
        QFETCH(int, storedBoxes);

        const QDir root(work_->path());
        const QString source = root.filePath(fixture == Fixture::FfmpegApng ? "anim.png" : "anim.gif");
        // The APNG comes from an external encoder that a machine may lack, so a fixture that
        // cannot be made skips the row instead of failing it.
        if (!writeFixture(fixture, source))
            QSKIP("the fixture's encoder is missing");
        SplitSettings plain;
        plain.outputFolder = root.filePath("plain").toStdString();
        plain.workerCount = 2;
        plain.unique = unique;
        // Timing makes the plain split write frames.json, from which the expected durations are
        // read.
        plain.timing = true;
        if (!frames.isEmpty())
            plain.frames = *FrameSelection::parse(frames.toStdString());
        // The row's pattern must parse: std::get throws if the result holds the other alternative.
        if (!names.isEmpty())
            plain.names = std::get<FrameNamePattern>(FrameNamePattern::parse(names.toStdString()));
        // Copied after the frames, names and unique are set, so both splits cover the same frames
        // under the same names.
        SplitSettings sheeted = plain;
        sheeted.outputFolder = root.filePath("sheet").toStdString();
        // Without this a frames.json would join the sheet's files and break the exact listing
        // below.
        sheeted.timing = false;
        // A column count of 0 becomes an empty optional, which leaves the choice of grid to the
        // splitter.
        sheeted.sheet = SheetSettings{columns > 0 ? std::optional<int>(columns) : std::nullopt, padding, trim,
                                      maxPageSide};
        QVERIFY(split(plain, source).succeeded);
        const SplitRun sheetRun = split(sheeted, source);
        QVERIFY2(sheetRun.succeeded, qPrintable(sheetRun.failures.join(", ")));

        const QString name = QFileInfo(source).fileName();
        const QDir plainFolder(root.filePath("plain/Split-" + name));
        const QDir sheetFolder(root.filePath("sheet/Split-" + name));
        const QMap<QString, double> played = playedMilliseconds(plainFolder.filePath("frames.json"), fixture);
        QStringList expectedFiles;
        const int pageCount = int(pageSizes.size());
        for (int page = 0; page < pageCount; ++page) {
            // A single page is plain "sheet"; several are numbered from 0.
            const QString stem = pageCount == 1 ? "sheet" : QString("sheet-%1").arg(page);
            expectedFiles << stem + ".json" << stem + ".png";
        }
        expectedFiles.sort();
        // Hidden files are listed too, so a temporary file left behind fails the comparison.
        QCOMPARE(sheetFolder.entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);

        QStringList namesOnSheet;
        // Positions already seen over all pages, each with its page number, so frames sharing one
        // box count once.
        QSet<QString> boxes;
        for (int page = 0; page < pageCount; ++page) {
            const QString stem = pageCount == 1 ? "sheet" : QString("sheet-%1").arg(page);
            const QJsonObject description = readJson(sheetFolder.filePath(stem + ".json"));
            const QJsonObject meta = description["meta"].toObject();
            QCOMPARE(meta["image"].toString(), stem + ".png");
            QCOMPARE(meta["format"].toString(), QString("RGBA8888"));
            QCOMPARE(meta["scale"].toString(), QString("1"));
            QVERIFY(!meta["app"].toString().isEmpty());
            QVERIFY(!meta["version"].toString().isEmpty());
            QStringList related;
            // Each page names all the others but not itself; a lone page names none.
            for (int other = 0; other < pageCount; ++other) {
                if (other != page && pageCount > 1)
                    related << QString("sheet-%1.json").arg(other);
            }
            QCOMPARE(meta["related_multi_packs"].toVariant().toStringList(), related);
            const QImage image(sheetFolder.filePath(stem + ".png"));
            QVERIFY(!image.isNull());
            QCOMPARE(QString("%1x%2").arg(image.width()).arg(image.height()), pageSizes[page]);
            QCOMPARE(meta["size"].toObject()["w"].toInt(), image.width());
            QCOMPARE(meta["size"].toObject()["h"].toInt(), image.height());

            QList<QRect> pageBoxes;
            for (const QJsonValue value : description["frames"].toArray()) {
                const QJsonObject entry = value.toObject();
                const QString filename = entry["filename"].toString();
                namesOnSheet << filename;
                // The default of true makes a missing "rotated" key fail as well.
                QCOMPARE(entry["rotated"].toBool(true), false);
                const QRect box = rectOf(entry["frame"].toObject());
                const QRect placed = rectOf(entry["spriteSourceSize"].toObject());
                const QJsonObject sourceSize = entry["sourceSize"].toObject();
                const QRect whole(0, 0, sourceSize["w"].toInt(), sourceSize["h"].toInt());
                // These checks come before the frame is rebuilt, because the rebuilding copies
                // rows by these very numbers.
                QCOMPARE(box.size(), placed.size());
                QVERIFY(whole.contains(placed));
                // The flag must be set exactly when the box is smaller than the frame; a trimming
                // run may still have frames that lose nothing.
                QCOMPARE(entry["trimmed"].toBool(), placed != whole);
                QVERIFY(trim || placed == whole);
                QVERIFY2(image.rect().contains(box), qPrintable(filename));
                // The entry's filename is also the name of the plain split's file, which serves as
                // the reference.
                const QImage written(plainFolder.filePath(filename));
                QVERIFY2(!written.isNull(), qPrintable(filename));
                QVERIFY2(samePixels(rebuiltFrame(image, entry), written), qPrintable(filename));
                QCOMPARE(entry["duration"].toDouble(), played.value(filename));
                // Identical trimmed frames point at the same box. Keeping it once stops the
                // overlap check below from comparing a box with itself.
                if (!pageBoxes.contains(box))
                    pageBoxes << box;
                boxes.insert(QString("%1:%2,%3").arg(page).arg(box.x()).arg(box.y()));
            }
            // Boxes apart by the padding at least, and nothing drawn outside them.
            for (int a = 0; a < pageBoxes.size(); ++a) {
                // Each box is grown right and down and tested against the other, in both
                // directions, so their order does not matter. With padding 2, a box 8 wide at x =
                // 0 reaches x = 9 when grown: a neighbour at 10 passes, one at 9 fails.
                for (int b = a + 1; b < pageBoxes.size(); ++b)
                    QVERIFY(!pageBoxes[a].adjusted(0, 0, padding, padding).intersects(pageBoxes[b]) &&
                            !pageBoxes[b].adjusted(0, 0, padding, padding).intersects(pageBoxes[a]));
            }
            const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
            for (int y = 0; y < rgba.height(); ++y) {
                for (int x = 0; x < rgba.width(); ++x) {
                    // The scan covers the gaps and any unused cells of a short last row. Outside
                    // the boxes the alpha alone must be 0; the colour is not looked at.
                    const bool inBox = std::any_of(pageBoxes.begin(), pageBoxes.end(),
                                                   [x, y](const QRect& box) { return box.contains(x, y); });
                    QVERIFY(inBox || rgba.constScanLine(y)[4 * x + 3] == 0);
                }
            }
        }
        QStringList plainNames = plainFolder.entryList({"*.png"}, QDir::Files);
        plainNames.sort();
        QStringList sortedSheetNames = namesOnSheet;
        sortedSheetNames.sort();
        // Sorted lists are compared whole, so a frame left out, or entered twice on different
        // pages, shows up here.
        QCOMPARE(sortedSheetNames, plainNames);
        QCOMPARE(int(boxes.size()), storedBoxes);
    }

    // The canvas a sheet page needs is counted in the budget: a file the plain split fits can be refused.
    void sheetPageCountsAgainstTheBudget() {
        const QString source = QDir(work_->path()).filePath("big.gif");
        QVERIFY(writeFixtureGif(solidFramesGif(256, 256, 16), source));
        SplitSettings settings;
        settings.outputFolder = QDir(work_->path()).filePath("out").toStdString();
        // 4 MiB, exactly what the pixels of a 4 x 4 grid of 256 x 256 frames take at 4 bytes each,
        // before any encoding.
        settings.memoryBytes = std::uint64_t(4) << 20;
        // The plain split has to fit this budget first; otherwise the refusal below would prove
        // nothing about the sheet.
        QVERIFY(split(settings, source).succeeded);
        settings.sheet = SheetSettings{};
        std::vector<SplitFailure> failures;
        BatchSplitter splitter(settings,
                               [&failures](const SplitFailure& failure) { failures.push_back(failure); });
        QVERIFY(!splitter.run({source.toStdString()}, [](const SplitProgress&) {}));
        QCOMPARE(failures.size(), std::size_t(1));
        // get_if gives null for another kind of failure, so the next check also settles which kind
        // was reported.
        const OverBudget* over = std::get_if<OverBudget>(&failures[0]);
        QVERIFY(over);
        QVERIFY(over->neededBytes >= (std::uint64_t(8) << 20)); // a 1024 x 1024 page and its encoding
    }

    // A frame that no page can hold, and columns wider than a page, are refused before anything is written.
    void framesThatFitNoPageAreRefused_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("maxPageSide");
        QTest::addColumn<QString>("problem");
        // The height of 16 would fit; the width of 24 alone rules the page out.
        QTest::newRow("frame wider than a page")
            << 0 << 20 << "a frame of 24x16 is larger than a sheet page of 20 pixels";
        // One frame fits a page here, but 5 * 24 = 120 pixels do not fit in 100.
        QTest::newRow("columns wider than a page")
            << 5 << 100 << "5 columns of 24 pixels make a page wider than 100 pixels";
    }

    void framesThatFitNoPageAreRefused() {
        QFETCH(int, columns);
        QFETCH(int, maxPageSide);
        QFETCH(QString, problem);
        const QString source = QDir(work_->path()).filePath("wide.gif");
        QVERIFY(writeFixtureGif(solidFramesGif(24, 16, 5), source));
        SplitSettings settings;
        settings.outputFolder = QDir(work_->path()).filePath("out").toStdString();
        settings.sheet =
            SheetSettings{columns ? std::optional<int>(columns) : std::nullopt, 0, false, maxPageSide};
        std::vector<SplitFailure> failures;
        BatchSplitter splitter(settings,
                               [&failures](const SplitFailure& failure) { failures.push_back(failure); });
        QVERIFY(!splitter.run({source.toStdString()}, [](const SplitProgress&) {}));
        QCOMPARE(failures.size(), std::size_t(1));
        const SelectionMismatch* mismatch = std::get_if<SelectionMismatch>(&failures[0]);
        QVERIFY(mismatch);
        QCOMPARE(QString::fromStdString(mismatch->problem), problem);
        // The refusal must leave no page behind, not merely report the problem.
        QVERIFY(!QFileInfo::exists(QDir(work_->path()).filePath("out/Split-wide.gif/sheet.png")));
    }

    // Written straight into a chosen folder, as a window saves it, a sheet is the very files the command
    // line's split writes.
    void windowEntryWritesWhatTheSplitWrites() {
        const QDir root(work_->path());
        const QString source = root.filePath("walk.gif");
        QVERIFY(writeFixtureGif(movingSpriteGif(), source));
        // Three columns, 1 pixel of padding, trimmed, pages up to 8192 pixels; both splits share
        // these settings, so only the folder layout differs.
        const SheetSettings sheet{3, 1, true, 8192};
        SplitSettings settings;
        settings.outputFolder = root.filePath("batch").toStdString();
        settings.sheet = sheet;
        QVERIFY(split(settings, source).succeeded);
        QVERIFY(root.mkdir("chosen"));
        SplitSettings chosen;
        chosen.outputFolder = root.filePath("chosen").toStdString();
        // This layout leaves out the "Split-walk.gif" level, so the sheet lands in the chosen
        // folder itself.
        chosen.layout = FolderLayout::IntoOutputFolder;
        chosen.sheet = sheet;
        QVERIFY(split(chosen, source).succeeded);
        for (const QString file : {"sheet.png", "sheet.json"}) {
            QFile batch(root.filePath("batch/Split-walk.gif/" + file));
            QFile chosen(root.filePath("chosen/" + file));
            QVERIFY(batch.open(QIODevice::ReadOnly) && chosen.open(QIODevice::ReadOnly));
            // The files are compared byte for byte, so neither may depend on the folder it is
            // written to.
            QCOMPARE(chosen.readAll(), batch.readAll());
        }
        // The page and its description make two; a frame written on its own beside them would
        // raise the count.
        QCOMPARE(QDir(root.filePath("chosen")).entryList(QDir::Files).size(), 2);
    }

  private:
    std::unique_ptr<QTemporaryDir> work_;
};

// QImage, unlike QPixmap, works without a GUI application, so a core application is enough.
QTEST_GUILESS_MAIN(SpriteSheetTest)
#include "tst_spritesheet.moc"
