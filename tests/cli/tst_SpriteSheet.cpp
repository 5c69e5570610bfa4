// framesmith-split --sheet run as a separate process: what it writes, what --info --sheet tells before, and
// the command lines it refuses. The layout and pixels of sheets are proven in
// tests/imaging/tst_spritesheet.cpp.

#include "GifFixture.h"
#include "RawGif.h"
#include "SplitProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace framesmith::testing;

namespace {

QJsonObject readJson(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Seven frames of 8 x 6; frames 2 and 3 the same, delays of 0 to 30 cs (0 and 1 play as 10).
FixtureGif sevenFrames() {
    FixtureGif gif = solidFramesGif(8, 6, 7);
    // The copy comes before the delays are set, so frames 2 and 3 share their pixels but not their
    // time: 10 and 30 cs. Dropping the repeat must therefore add them up to one entry of 400 ms.
    gif.frames[3] = gif.frames[2];
    // One delay for each of the seven frames, by index; the loop below reads as many entries as
    // the GIF has frames, so a change to the frame count needs a change here too.
    const int delays[] = {0, 1, 10, 30, 5, 20, 2};
    for (std::size_t k = 0; k < gif.frames.size(); ++k)
        gif.frames[k].delayCentiseconds = delays[k];
    return gif;
}

} // namespace

// Each test runs the command in a fresh folder holding seven.gif, then checks three things: the
// exit code, the exact text on standard error, and what is or is not in the Split- folder named
// after the source. The slots ending in _data supply the rows for the slot of the same name, and
// the expected names, times and sizes in them all follow from the frames and delays of
// sevenFrames().
class SpriteSheetCommandTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // Runs before every row, not just every test function. Replacing the pointer deletes the
        // folder of the row before, so a Split-seven.gif found later can only come from the
        // current run.
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
        root_ = QDir(work_->path());
        QVERIFY(writeFixtureGif(sevenFrames(), root_.filePath("seven.gif")));
    }

    // The sheet instead of frame files; with --timing, frames.json names the sheet's entries and the times
    // they stand for, and no ffmpeg list names files that are not there.
    void writesTheSheetInsteadOfFrames_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("durations");

        const QStringList all{"0.png", "1.png", "2.png", "3.png", "4.png", "5.png", "6.png"};
        QTest::newRow("--sheet") << QStringList{"--sheet"} << QStringList{"sheet.json", "sheet.png"} << all
                                 << QList<double>{100, 100, 100, 300, 50, 200, 20};
        // Frame 3 repeats frame 2, so its entry goes and its 300 ms join the 100 ms of 2.png. The
        // later entries keep their source numbers, which leaves a gap between 2.png and 4.png.
        QTest::newRow("--timing, --unique")
            << QStringList{"--sheet", "--timing", "--unique"}
            << QStringList{"frames.json", "sheet.json", "sheet.png"}
            << QStringList{"0.png", "1.png", "2.png", "4.png", "5.png", "6.png"}
            << QList<double>{100, 100, 400, 50, 200, 20};
        // The open range 4- takes frames 4 to 6, and {n:02} pads the source frame number to two
        // digits, so the first name is seven_04.png and not seven_00.png.
        QTest::newRow("--frames, --name, --trim")
            << QStringList{"--sheet", "--frames=4-", "--name={name}_{n:02}.png", "--trim", "--padding=3"}
            << QStringList{"sheet.json", "sheet.png"}
            << QStringList{"seven_04.png", "seven_05.png", "seven_06.png"} << QList<double>{50, 200, 20};
    }

    void writesTheSheetInsteadOfFrames() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, written);
        QFETCH(QStringList, names);
        QFETCH(QList<double>, durations);
        const Outcome outcome = runSplit(arguments << "seven.gif", root_.path());
        QCOMPARE(outcome.standardError, QString());
        QCOMPARE(outcome.exitCode, 0);
        const QDir folder(root_.filePath("Split-seven.gif"));
        // Hidden files are listed too, so a leftover under a dotted name would fail the test. The
        // listing is sorted by name, and the expected lists must be in that order.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name), written);

        const QJsonObject sheet = readJson(folder.filePath("sheet.json"));
        QStringList namesOnSheet;
        QList<double> durationsOnSheet;
        for (const QJsonValue entry : sheet["frames"].toArray()) {
            namesOnSheet << entry["filename"].toString();
            durationsOnSheet << entry["duration"].toDouble();
        }
        QCOMPARE(namesOnSheet, names);
        QCOMPARE(durationsOnSheet, durations);
        const QImage page(folder.filePath("sheet.png"));
        // The size told in the JSON is held against the PNG itself, as the two are written
        // separately.
        QCOMPARE(page.size(), QSize(sheet["meta"]["size"]["w"].toInt(), sheet["meta"]["size"]["h"].toInt()));
        if (written.contains("frames.json")) {
            const QJsonObject file = readJson(folder.filePath("frames.json"))["files"][0].toObject();
            QStringList timedNames;
            QList<double> timedDurations;
            for (const QJsonValue entry : file["written"].toArray()) {
                timedNames << entry["file"].toString();
                timedDurations << entry["played_seconds"].toDouble() * 1000;
            }
            QCOMPARE(timedNames, names);
            // Compared one by one because QCOMPARE on two doubles allows for rounding, while on
            // lists it asks for exact equality; seconds times 1000 need not come out as a whole
            // number. The names matched above, so both lists have an entry for each index.
            for (qsizetype i = 0; i < durations.size(); ++i)
                QCOMPARE(timedDurations[i], durations[i]);
        }
    }

    // The pages, before anything is written; bounds only where trimming or dropped repeats may shrink them.
    void infoTellsThePages_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("sheetLine");
        // Two columns of 8 make 16 across, and seven frames then need four rows of 6, which make
        // 24 down.
        QTest::newRow("most square") << QStringList{}
                                     << "seven.gif: sheet of 7 frames, 2 columns, 1 page: sheet.png 16x24\n";
        // Padding lies between frames and not around the sheet: 4 x 8 + 3 x 2 = 38 across, and
        // five frames fill two rows, 2 x 6 + 2 = 14 down.
        QTest::newRow("columns, padding, frames")
            << QStringList{"--columns=4", "--padding=2", "--frames=0-4"}
            << "seven.gif: sheet of 5 frames, 4 columns, 1 page: sheet.png 38x14\n";
        QTest::newRow("trim")
            << QStringList{"--trim"}
            << "seven.gif: sheet of 7 frames, 2 columns, 1 page (at most): sheet.png 16x24\n";
    }

    void infoTellsThePages() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, sheetLine);
        const Outcome outcome =
            runSplit(QStringList{"--info", "--sheet"} << arguments << "seven.gif", root_.path());
        QCOMPARE(outcome.standardError, QString());
        QCOMPARE(outcome.exitCode, 0);
        // Only the end of the output is compared, so whatever --info prints before the sheet line
        // is left to other tests.
        QVERIFY(outcome.standardOutput.endsWith(sheetLine));
        QVERIFY(!root_.exists("Split-seven.gif"));
    }

    // Past 8192 pixels a side a frame fits no page: the file fails, says why, and nothing of it is written.
    void frameWiderThanAPageFails() {
        QVERIFY(writeFixtureGif(solidFramesGif(8200, 2, 2), root_.filePath("wide.gif")));
        const QString reason =
            "framesmith-split: wide.gif: a frame of 8200x2 is larger than a sheet page of 8192 "
            "pixels\n";
        // The failing file comes first, so the sheet of seven.gif checked below shows that the run
        // goes on after it, though the exit code stays 1.
        const Outcome split = runSplit({"--sheet", "wide.gif", "seven.gif"}, root_.path());
        QCOMPARE(split.exitCode, 1);
        QCOMPARE(split.standardError, reason);
        // Holds for a folder that was never made as well as for an empty one.
        QVERIFY(QDir(root_.filePath("Split-wide.gif")).isEmpty());
        QVERIFY(QFileInfo::exists(root_.filePath("Split-seven.gif/sheet.png")));
        const Outcome info = runSplit({"--info", "--sheet", "wide.gif"}, root_.path());
        QCOMPARE(info.exitCode, 1);
        QCOMPARE(info.standardError, reason);
    }

    void refusesWrongCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("--columns without --sheet")
            << QStringList{"--columns=3"} << "--columns, --padding and --trim go with --sheet";
        QTest::newRow("--trim without --sheet")
            << QStringList{"--trim"} << "--columns, --padding and --trim go with --sheet";
        QTest::newRow("no columns") << QStringList{"--sheet", "--columns=0"}
                                    << "--columns needs a whole number from 1 to 8192";
        // One past the upper bound, with the value as an argument of its own; the other rows join
        // it with an equals sign.
        QTest::newRow("padding too wide")
            << QStringList{"--sheet", "--padding", "1025"} << "--padding needs a whole number from 0 to 1024";
        QTest::newRow("padding not a number")
            << QStringList{"--sheet", "--padding=2px"} << "--padding needs a whole number from 0 to 1024";
        QTest::newRow("--info --sheet --json")
            << QStringList{"--info", "--sheet", "--json"}
            << "--info --sheet tells the pages in text only, not with --json";
        QTest::newRow("--info --sheet --name")
            << QStringList{"--info", "--sheet", "--name=f{n}.png"}
            << "--info writes nothing: --unique, --name and --timing are for a split";
    }

    void refusesWrongCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        const Outcome outcome = runSplit(arguments << "seven.gif", root_.path());
        // A refused command line exits with 2, where a file that fails during a run gives 1.
        QCOMPARE(outcome.exitCode, 2);
        QCOMPARE(outcome.standardError, "framesmith-split: " + problem + " (see --help)\n");
        QVERIFY(!root_.exists("Split-seven.gif"));
    }

    // A file that breaks off still gets a sheet of the frames that arrived, written when the frames end
    // early, and says so as the plain split does.
    void damagedFileGetsTheFramesThatArrived() {
        // Four colours make the clear code 4, the end code 5 and the first free table entry 6. The
        // first frame is thus a clear, four red pixels and an end.
        RawGif gif(4, 1, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff});
        RawGif::Frame frame;
        frame.width = 4;
        frame.codes = {4, 0, 0, 0, 0, 5};
        gif.add(frame);
        // The code 1 before the break has already drawn a green pixel at the left, which is the
        // one checked at the end.
        frame.codes = {4, 1, 7, 2, 5}; // code 7 comes when the table reaches only 6
        gif.add(frame);
        // This frame is sound in itself but follows the damage, so it must not reach the sheet:
        // two frames are expected, not three.
        frame.codes = {4, 3, 3, 2, 2, 5};
        gif.add(frame);
        QFile file(root_.filePath("d.gif"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(gif.withTrailer()) > 0);
        file.close();
        const Outcome outcome = runSplit({"--sheet", "d.gif"}, root_.path());
        QCOMPARE(outcome.exitCode, 1);
        // The message counts frames from 1, so its frame 2 is the entry 1.png, and that broken
        // frame is among the two written.
        QCOMPARE(outcome.standardError,
                 QString("framesmith-split: d.gif: bad data in frame 2; 2 frames written\n"));
        const QJsonArray frames = readJson(root_.filePath("Split-d.gif/sheet.json"))["frames"].toArray();
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[1]["filename"].toString(), QString("1.png"));
        const QImage page(root_.filePath("Split-d.gif/sheet.png"));
        // Two frames of 4x1 stacked in one column, so row 0 is the first frame and row 1 the
        // broken one.
        QCOMPARE(page.size(), QSize(4, 2));
        QCOMPARE(page.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(page.pixel(0, 1), qRgb(0, 255, 0));
    }

  private:
    // Owns the folder on disk and removes it when replaced or destroyed; root_ only holds its path
    // and has to be set again whenever this changes.
    std::unique_ptr<QTemporaryDir> work_;
    QDir root_;
};

QTEST_GUILESS_MAIN(SpriteSheetCommandTest)
#include "tst_SpriteSheet.moc"
