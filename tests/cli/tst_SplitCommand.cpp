/*
 * Runs the command-line splitter as a separate process on picture files placed in a temporary
 * folder, then checks its exit code, its text output and the files it leaves behind. Builders at
 * the top make GIFs with known frames, delays and faults; a test writes one to disk, hands its
 * name to runSplit and inspects the result. Expected pixels come from loading the same source
 * through the imaging library inside the test, so program and library are held to each other. Two
 * tests start the program through script(1) instead, because they need a terminal. The tests share
 * nothing but the folder that init renews before each of them.
 */
#include "ApngFixture.h"
#include "CanvasComparison.h"
#include "Corpus.h"
#include "EncodedFixtures.h"
#include "FrameStream.h"
#include "GifFixture.h"
#include "Image.h"
#include "RawGif.h"
#include "SplitProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

// Frames that need composing: a partial frame with transparency over the first, a restore to background that
// leaves transparent pixels, and a local palette that pushes the composed frame past 256 colours.
FixtureGif composedGif() {
    // The base frame has 32 * 16 = 512 pixels, so i % 256 uses each palette index exactly twice
    // and the first composed picture already holds the whole table.
    FixtureGif gif = solidFramesGif(32, 16, 1);
    for (int i = 0; i < 32 * 16; ++i)
        gif.frames[0].indices[std::size_t(i)] = std::uint8_t(i % 256);
    // The overlay covers columns 3 to 10 and rows 2 to 9, well inside the 32 x 16 screen, so
    // pixels of the base frame must survive around it as well as through it.
    FixtureFrame overlay;
    overlay.left = 3;
    overlay.top = 2;
    overlay.width = 8;
    overlay.height = 8;
    overlay.transparentIndex = 5;
    overlay.disposal = 2;
    // Multiples of 3 get the transparent index, 22 of the 64 pixels; the rest take indices 200 to
    // 206. For example pixel 4 gets 200 + 4 % 7 = 204, while pixel 6 lets the base show through.
    for (int i = 0; i < 64; ++i)
        overlay.indices.push_back(std::uint8_t(i % 3 == 0 ? 5 : 200 + i % 7));
    gif.frames.push_back(overlay);
    // This frame has 16 * 16 = 256 pixels, one for each entry of its own table. The XOR makes each
    // entry differ from the fixture colour at the same index, so a decoder that used the shared
    // table would give other pixels.
    FixtureFrame localColours;
    localColours.width = 16;
    localColours.height = 16;
    for (int i = 0; i < 256; ++i) {
        localColours.localPalette.push_back(fixturePaletteColour(i) ^ 0x010203u);
        localColours.indices.push_back(std::uint8_t(i));
    }
    gif.frames.push_back(localColours);
    return gif;
}

// The names are sorted as text, to match the order filesIn returns: with 11 frames the list runs
// 0.png, 1.png, 10.png, 2.png. Left in numeric order, the comparison would fail from the eleventh
// frame on.
QStringList pngNames(int count) {
    QStringList names;
    for (int k = 0; k < count; ++k)
        names << QStringLiteral("%1.png").arg(k);
    names.sort();
    return names;
}

// Three one-row frames over a 4-colour table, each a code of its own after the clear code.
RawGif threeFrames(const std::vector<int>& secondFrameCodes = {4, 1, 2, 3, 0, 5}) {
    // With four colours, codes 0 to 3 are pixels, 4 clears the table, 5 ends the data and 6 is the
    // first entry the decoder adds itself. The code lists below are written in those terms.
    RawGif gif(4, 1, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff});
    RawGif::Frame frame;
    frame.width = 4;
    frame.codes = {4, 0, 0, 0, 0, 5};
    gif.add(frame);
    // The caller can replace just this middle frame, so a fault put here has a good frame on
    // either side and a test can tell where the output stops.
    frame.codes = secondFrameCodes;
    gif.add(frame);
    frame.codes = {4, 3, 3, 2, 2, 5};
    return gif.add(frame);
}

// Hidden files are listed too, so a leftover dot file in an output folder makes a comparison fail.
// A folder that does not exist gives an empty list, which the tests of refused command lines rely
// on.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A file that cannot be opened gives the same empty result as an empty file. Where existence
// matters, compare the names through filesIn first, as workerCountDoesNotChangeOutput does.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Six frames in which 1 repeats 0, and 3 and 4 repeat 2; the delays (10 to 60 cs) tell them apart.
FixtureGif repeatingGif() {
    // The three distinct frames stay untouched here as a source to copy from, while the copy below
    // keeps the screen and palette and has its frame list rebuilt.
    const FixtureGif distinct = solidFramesGif(6, 4, 3);
    FixtureGif gif = distinct;
    gif.frames.clear();
    for (const int source : {0, 0, 1, 1, 1, 2}) {
        gif.frames.push_back(distinct.frames[std::size_t(source)]);
        // The size is read after the push, so it counts from 1: the third frame gets 10 * 3 = 30
        // cs. The frames therefore start at 0, 0.1, 0.3, 0.6, 1 and 1.5 s and end at 2.1 s,
        // numbers that many expectations below are worked out from.
        gif.frames.back().delayCentiseconds = 10 * int(gif.frames.size());
    }
    return gif;
}

// Delays of 0 and 1 cs, which browsers play as 10 cs, each disposal, and a frame that covers part of the
// screen.
FixtureGif timedGif() {
    FixtureGif gif = solidFramesGif(4, 4, 4);
    // Stored delays add up to 36 cs, played ones to 10 + 10 + 10 + 25 = 55 cs.
    // describesFramesWithoutWriting repeats this table and both sums, so a change here has to be
    // made there too.
    const int delays[] = {10, 0, 1, 25};
    for (std::size_t k = 0; k < 4; ++k) {
        gif.frames[k].delayCentiseconds = delays[k];
        gif.frames[k].disposal = int(k);
    }
    // The second frame shrinks to 2 x 2 at 1,1, so its index list must shrink to 4 entries as
    // well: the number of indices has to match the frame's area.
    FixtureFrame& part = gif.frames[1];
    part.left = 1;
    part.top = 1;
    part.width = 2;
    part.height = 2;
    part.indices.assign(4, 7);
    return gif;
}

// Where each frame of a played animation starts, in seconds, as ffprobe reads them from a rebuilt file.
QList<double> frameStarts(const QString& video) {
    // ffprobe prints one time per line, without a section name because of p=0. If it does not
    // start or does not end within 60 seconds the list stays empty, and the caller's check on the
    // number of starts fails the test.
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "frame=pts_time", "-of",
                            "csv=p=0", video});
    QList<double> starts;
    if (!probe.waitForFinished(60000))
        return starts;
    for (const QString& line :
         QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        starts << line.trimmed().toDouble();
    return starts;
}

// The fallback of -1 lies below any real length, so a probe that fails to run cannot pass the
// caller's range check.
double playedDuration(const QString& video) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video});
    return probe.waitForFinished(60000)
               ? QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble()
               : -1.0;
}

// An 8192 x 8192 screen with frames of one pixel: a few bytes a frame, a whole canvas of work each.
QByteArray manyFramesOnAHugeScreen(int frames) {
    // Each frame adds 15 bytes, so the 600 frames used below make a file of 19 + 600 * 15 + 1 =
    // 9020 bytes. Drawing them on full canvases would touch 600 * 8192 * 8192 pixels, about 40
    // billion, which a limit on file size or on one canvas would not notice.
    QByteArray gif = QByteArray("GIF89a") + QByteArray::fromHex("00200020800000000000ffffff");
    for (int i = 0; i < frames; ++i)
        gif += QByteArray::fromHex("2c00000000010001000002024401"
                                   "00");
    return gif + QByteArray(1, 0x3b);
}

} // namespace

// Qt Test calls each private slot as a test, except init, which it runs before each one, and the
// slots ending in _data, which supply the rows for the slot of the same name. A row's columns are
// fetched by name and type with QFETCH, so renaming a column means changing both slots.
class SplitCommandTest : public QObject {
    Q_OBJECT

  private slots:
    // A fresh folder per test, and per row of a table.
    void init() {
        // Assigning the new folder destroys the previous QTemporaryDir, which deletes its folder
        // and contents. No test can therefore see files from an earlier one.
        work_ = std::make_unique<QTemporaryDir>();
        // A failed check in init makes Qt Test skip the test itself, so nothing runs against an
        // unusable folder.
        QVERIFY(work_->isValid());
        root_ = QDir(work_->path());
    }

    void writesEveryComposedFrame() {
        const QString gifPath = root_.filePath("anim.gif");
        QVERIFY(writeFixtureGif(composedGif(), gifPath));
        // The source is given by absolute path and the output folder by relative path. The split
        // folder is named after the file name alone and lands under the working folder passed as
        // the second argument.
        const Outcome outcome = runSplit({"-o", "out", "-j", "2", gifPath}, root_.path());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.standardError, QString()); // no progress line when stderr is not a terminal
        const QString folder = root_.filePath("out/Split-anim.gif");
        QCOMPARE(filesIn(folder), pngNames(3));

        // The reference frames are decoded here from the same GIF rather than stored as pictures.
        // That checks that the program writes what the library composes, whatever changes in the
        // composing itself.
        Image image = Image::load(gifPath.toStdString());
        QCOMPARE(image.frameCount(frameDimensionTime), 3u);
        for (std::uint32_t k = 0; k < 3; ++k) {
            QVERIFY(image.selectActiveFrame(frameDimensionTime, k));
            // A difference of 0 asks for equal pixels, with no tolerance. The file names were
            // compared beforehand, so each PNG opened here is known to exist.
            QVERIFY2(largestDifference(*image.activeFrame(),
                                       QImage(QDir(folder).filePath(QStringLiteral("%1.png").arg(k)))) == 0,
                     qPrintable(QStringLiteral("frame %1").arg(k)));
        }
    }

    // The two sources have 2 and 3 frames, so the number of files tells which source went into
    // which folder: the first one named keeps the plain folder name and the second gets the
    // suffix.
    void sameNameFromTwoFoldersKeepsBoth() {
        QVERIFY(root_.mkpath("a") && root_.mkpath("b"));
        QVERIFY(writeFixtureGif(solidFramesGif(4, 4, 2), root_.filePath("a/x.gif")));
        QVERIFY(writeFixtureGif(solidFramesGif(4, 4, 3), root_.filePath("b/x.gif")));
        const Outcome outcome = runSplit({"-o", "out", "a/x.gif", "b/x.gif"}, root_.path());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(filesIn(root_.filePath("out/Split-x.gif")), pngNames(2));
        QCOMPARE(filesIn(root_.filePath("out/Split-x.gif (2)")), pngNames(3));
    }

    void defaultFolderIsCurrentAndFilesAreReplaced() {
        QVERIFY(writeFixtureGif(solidFramesGif(5, 3, 2), root_.filePath("walk.gif")));
        QVERIFY(root_.mkpath("Split-walk.gif"));
        QFile stale(root_.filePath("Split-walk.gif/0.png"));
        // The five bytes are plain text that no image reader accepts. If the old 0.png were left
        // in place, the size check at the end would get an empty size instead of 5 x 3.
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("stale") == 5);
        stale.close();
        QCOMPARE(runSplit({"walk.gif"}, root_.path()).exitCode, 0);
        QCOMPARE(filesIn(root_.filePath("Split-walk.gif")), pngNames(2));
        QCOMPARE(QImage(root_.filePath("Split-walk.gif/0.png")).size(), QSize(5, 3));
    }

    // Sizes and frame counts differ between the three files (25, 35 and 45 frames), so frames that
    // several workers put in the wrong place show up as a wrong name list or wrong bytes.
    void workerCountDoesNotChangeOutput() {
        QStringList gifs;
        for (int i = 0; i < 3; ++i) {
            gifs << root_.filePath(QStringLiteral("g%1.gif").arg(i));
            QVERIFY(writeFixtureGif(solidFramesGif(40 + i, 30, 25 + 10 * i), gifs.last()));
        }
        QCOMPARE(runSplit(QStringList{"-o", "one", "-j", "1"} + gifs, root_.path()).exitCode, 0);
        QCOMPARE(runSplit(QStringList{"-o", "two", "-j", "2"} + gifs, root_.path()).exitCode, 0);
        for (int i = 0; i < 3; ++i) {
            const QString folder = QStringLiteral("Split-g%1.gif").arg(i);
            const QStringList names = filesIn(root_.filePath("one/" + folder));
            QCOMPARE(names, pngNames(25 + 10 * i));
            // The name lists are compared before the contents, because contentsOf gives empty
            // bytes for a missing file and two missing files would compare as equal.
            QCOMPARE(filesIn(root_.filePath("two/" + folder)), names);
            for (const QString& name : names)
                QCOMPARE(contentsOf(root_.filePath("two/" + folder + "/" + name)),
                         contentsOf(root_.filePath("one/" + folder + "/" + name)));
        }
    }

    // Exit code 1 means that a file could not be read or written, 2 that the command line itself
    // was refused. The error column is the whole of standard error without its final line break,
    // so a second message also fails the row.
    void reportsFailures_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstErrorLine");

        // Rows that fail on one input also name good.gif, here after the bad file and in the next
        // row before it. The test then checks that good.gif was split all the same.
        QTest::newRow("missing file")
            << QStringList{"nope.gif", "good.gif"} << 1 << "framesmith-split: nope.gif: file not found";
        QTest::newRow("not an image") << QStringList{"good.gif", "text.gif"} << 1
                                      << "framesmith-split: text.gif: not a decodable image";
        QTest::newRow("output folder under a file")
            << QStringList{"-o", "blocker/out", "good.gif"} << 1
            << "framesmith-split: cannot write blocker/out (Not a directory)";
        QTest::newRow("split folder name taken by a file")
            << QStringList{"--output=taken", "good.gif"} << 1
            << "framesmith-split: cannot write taken/Split-good.gif (Not a directory)";
        // The first frame's name is free and the second one's is a folder, so the failure comes in
        // the middle of a split rather than at its start.
        QTest::newRow("frame name taken by a folder")
            << QStringList{"--output", "frame", "good.gif"} << 1
            << "framesmith-split: cannot write frame/Split-good.gif/1.png (Is a directory)";
        QTest::newRow("no file") << QStringList{"-q"} << 2 << "framesmith-split: no FILE given (see --help)";
        QTest::newRow("unknown option")
            << QStringList{"-x", "good.gif"} << 2 << "framesmith-split: unknown option -x (see --help)";
        QTest::newRow("unknown long option") << QStringList{"--outptu=o", "good.gif"} << 2
                                             << "framesmith-split: unknown option --outptu (see --help)";
        QTest::newRow("value for a switch") << QStringList{"--quiet=yes", "good.gif"} << 2
                                            << "framesmith-split: --quiet takes no value (see --help)";
        // The -j and --jobs rows go through both ways of passing a value, separate and attached,
        // and the message must name the option as it was typed. The bounds are tried just outside:
        // 0 and 257 for a range of 1 to 256.
        QTest::newRow("-j zero") << QStringList{"-j", "0", "good.gif"} << 2
                                 << "framesmith-split: -j needs a whole number from 1 to 256 (see --help)";
        QTest::newRow("-j not a number")
            << QStringList{"-j2x", "good.gif"} << 2
            << "framesmith-split: -j needs a whole number from 1 to 256 (see --help)";
        QTest::newRow("--jobs= too many")
            << QStringList{"--jobs=257", "good.gif"} << 2
            << "framesmith-split: --jobs needs a whole number from 1 to 256 (see --help)";
        // The option stands last, so there is no argument left to take as its value; good.gif
        // before it must not be used instead.
        QTest::newRow("-o without value")
            << QStringList{"good.gif", "-o"} << 2 << "framesmith-split: -o needs a value (see --help)";
        QTest::newRow("--output= empty") << QStringList{"--output=", "good.gif"} << 2
                                         << "framesmith-split: --output needs a value (see --help)";
        // In this row the link leads to a folder that exists, in the next to a path that does not.
        // Both must be refused, since following either one would write outside the chosen output
        // folder.
        QTest::newRow("split folder planted as a link elsewhere")
            << QStringList{"-o", "linked", "good.gif"} << 1
            << "framesmith-split: cannot write linked/Split-good.gif (it is a symbolic link)";
        QTest::newRow("split folder planted as a dangling link")
            << QStringList{"-o", "dangling", "good.gif"} << 1
            << "framesmith-split: cannot write dangling/Split-good.gif (it is a symbolic link)";
        // The source is named 0.png, so its split folder is Split-0.png and its first frame is
        // 0.png again. Under -o self that is the path of the source, which the split would
        // overwrite while reading it.
        QTest::newRow("a source as its own frame")
            << QStringList{"-o", "self", "self/Split-0.png/0.png"} << 1
            << "framesmith-split: cannot write self/Split-0.png/0.png (it is a source file of this run)";
        // big.gif is 1024 x 1024 while good.gif is 4 x 4, so the same 16 MiB budget refuses one
        // and still lets the other through.
        QTest::newRow("beyond the memory budget")
            << QStringList{"--memory=16M", "big.gif", "good.gif"} << 1
            << "framesmith-split: big.gif: not enough memory (needs 22 MiB of a 16 MiB budget)";
        QTest::newRow("frames times canvas past the work bound")
            << QStringList{"bomb.gif", "good.gif"} << 1 << "framesmith-split: bomb.gif: image too large";
        // The line break and the escape character must come out as visible text. Printed raw, the
        // name would break the message over two lines and could change the terminal's colours.
        QTest::newRow("control characters in a name")
            << QStringList{"two\nlines\x1b[31m.gif", "good.gif"} << 1
            << "framesmith-split: two\\nlines\\x1b[31m.gif: file not found";
        // A bare number counts as bytes, so 512 is far below the 1M minimum. The message repeats
        // the value, which shows someone who meant 512M what was read.
        QTest::newRow("--memory in bytes below a mebibyte")
            << QStringList{"--memory", "512", "good.gif"} << 2
            << "framesmith-split: --memory needs a size of at least 1M such as 512M or 2G, not '512' (see "
               "--help)";
    }

    void reportsFailures() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, firstErrorLine);
        // Each row gets the same set of files and obstacles, needed or not, so a row can be added
        // to the table without changes here unless it needs a new obstacle.
        QVERIFY(writeFixtureGif(solidFramesGif(4, 4, 2), root_.filePath("good.gif")));
        QFile text(root_.filePath("text.gif"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("plain text, not a picture") > 0);
        text.close();
        // Both names become empty regular files that stand where the program wants a folder. The
        // parent is made first because opening a file does not create its folder; the QFile closes
        // itself at the end of each pass.
        for (const char* name : {"blocker", "taken/Split-good.gif"}) {
            QVERIFY(root_.mkpath(QFileInfo(root_.filePath(name)).path()));
            QFile file(root_.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The folder named 1.png holds another folder. Since it is not empty, it cannot simply be
        // removed or replaced by a file of that name.
        QVERIFY(root_.mkpath("frame/Split-good.gif/1.png/inside"));
        QVERIFY(root_.mkpath("elsewhere") && root_.mkpath("linked") && root_.mkpath("dangling"));
        // The link text is relative to the folder that holds the link, not to the working folder:
        // ../elsewhere inside linked leads to elsewhere beside it. In the same way ../gone leads
        // to a name that is never created.
        QVERIFY(QFile::link("../elsewhere", root_.filePath("linked/Split-good.gif")));
        QVERIFY(QFile::link("../gone", root_.filePath("dangling/Split-good.gif")));
        QVERIFY(root_.mkpath("self/Split-0.png"));
        // A byte copy of good.gif, despite its extension, so the comparison at the end can use
        // good.gif as the untouched reference.
        QVERIFY(QFile::copy(root_.filePath("good.gif"), root_.filePath("self/Split-0.png/0.png")));
        QVERIFY(writeFixtureGif(solidFramesGif(1024, 1024, 1), root_.filePath("big.gif")));
        QFile bomb(root_.filePath("bomb.gif"));
        QVERIFY(bomb.open(QIODevice::WriteOnly) && bomb.write(manyFramesOnAHugeScreen(600)) > 0);
        bomb.close();

        const Outcome outcome = runSplit(arguments, root_.path());
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.standardError, firstErrorLine + '\n');
        // A failing file does not stop the others.
        const bool anotherFileFails =
            std::any_of(arguments.begin(), arguments.end(), [](const QString& file) {
                // These are the rows where one input fails and good.gif is still expected in full.
                // The name with control characters is matched by its start. None of them passes
                // -o, which is why the check below looks in the working folder.
                return QStringList{"nope.gif", "text.gif", "big.gif", "bomb.gif"}.contains(file) ||
                       file.startsWith("two");
            });
        if (anotherFileFails)
            QCOMPARE(filesIn(root_.filePath("Split-good.gif")), pngNames(2));
        // Nothing was written where a planted link leads.
        QCOMPARE(filesIn(root_.filePath("elsewhere")), QStringList());
        QVERIFY(!QFileInfo::exists(root_.filePath("gone")));
        // Nothing was written over the file being split.
        QCOMPARE(contentsOf(root_.filePath("self/Split-0.png/0.png")),
                 contentsOf(root_.filePath("good.gif")));
    }

    void longNameKeepsStartAndExtension() {
        // The source name takes 246 + 4 = 250 bytes, which a file system limit of 255 allows,
        // while the folder name would take 6 + 250 = 256. One byte over is enough to force the
        // shortening.
        const QString name = QString(246, u'a') + QStringLiteral(".gif"); // "Split-" would pass 255 bytes
        QVERIFY(writeFixtureGif(solidFramesGif(4, 4, 2), root_.filePath(name)));
        const Outcome outcome = runSplit({"-o", "out", name}, root_.path());
        QCOMPARE(outcome.exitCode, 0);
        const QStringList folders = QDir(root_.filePath("out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        // The shortened name keeps the run of a's from the start and the extension, with a tilde
        // and eight hex digits between them. The digits themselves are left open, so the test does
        // not depend on how they are computed.
        QVERIFY2(QRegularExpression("^Split-a+~[0-9a-f]{8}\\.gif$").match(folders.front()).hasMatch(),
                 qPrintable(folders.front()));
        // The name is plain ASCII here, so its length in characters is also its length in bytes,
        // which is what the limit counts.
        QVERIFY(folders.front().size() <= 255);
        QCOMPARE(filesIn(root_.filePath("out/" + folders.front())), pngNames(2));
    }

    // Qt's image plugins were once loaded by a worker thread and corrupted the heap at exit; the sanitizer
    // build runs this too.
    void stillImagesAmongGifsNeverAbort() {
        QVERIFY(writeFixtureGif(solidFramesGif(4, 4, 2), root_.filePath("good.gif")));
        QImage still(6, 5, QImage::Format_ARGB32);
        still.fill(Qt::red);
        QVERIFY(still.save(root_.filePath("still.png")));
        QFile text(root_.filePath("text.gif"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("plain text") > 0);
        text.close();
        // Heap damage that depends on thread timing need not show in a single run, hence the ten
        // passes over the same inputs. Later passes write over the frames of the earlier ones.
        for (int run = 0; run < 10; ++run) {
            const Outcome outcome =
                runSplit({"-q", "-j", "2", "-o", "out", "good.gif", "still.png", "text.gif", "missing.gif"},
                         root_.path());
            // Two inputs cannot be split, so 1 is the right code and two lines the right amount of
            // text. A crash would give another exit code, and a library that prints on its own
            // would add lines.
            QCOMPARE(outcome.exitCode, 1);
            QCOMPARE(outcome.standardError.count('\n'), 2);
        }
        QCOMPARE(QImage(root_.filePath("out/Split-still.png/0.png")).size(), QSize(6, 5));
    }

    // Within our pixel limit but past Qt's own default allocation limit for its readers.
    void largePngNamedGifIsSplit() {
        // At four bytes a pixel this is 6000 * 6000 * 4 = 144,000,000 bytes, about 137 MiB, for a
        // single picture. As it is one flat colour, the PNG on disk stays small.
        QImage large(6000, 6000, QImage::Format_ARGB32);
        large.fill(Qt::blue);
        // The content is PNG although the name says .gif, so the format has to be recognised from
        // the bytes.
        QVERIFY(large.save(root_.filePath("large.gif"), "PNG"));
        const Outcome outcome = runSplit({"-o", "out", "large.gif"}, root_.path());
        QCOMPARE(outcome.standardError, QString());
        QCOMPARE(outcome.exitCode, 0);
        // QImageReader takes the size from the header without decoding the picture. Loading it
        // with QImage would run into the same Qt limit inside the test.
        QCOMPARE(QImageReader(root_.filePath("out/Split-large.gif/0.png")).size(), QSize(6000, 6000));
    }

    // Frames, names and timing files for good command lines; for bad ones the message, and nothing written.
    void writesWhatItIsAskedFor_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        // The expected names refer to repeatingGif, where frames 0-1, 2-4 and 5 form three groups
        // of equal pictures. They must be listed in sorted order, because the test compares them
        // directly with the folder listing.
        const QStringList all{"0.png", "1.png", "2.png", "3.png", "4.png", "5.png"};
        QTest::newRow("every frame") << QStringList{} << all << 0 << "";
        QTest::newRow("--frames list")
            << QStringList{"--frames=1-2,4"} << QStringList{"1.png", "2.png", "4.png"} << 0 << "";
        QTest::newRow("--frames to the end")
            << QStringList{"--frames", "4-"} << QStringList{"4.png", "5.png"} << 0 << "";
        QTest::newRow("--unique") << QStringList{"--unique"} << QStringList{"0.png", "2.png", "5.png"} << 0
                                  << "";
        // Repeats are judged among the chosen frames. Frame 1 repeats 0, but 0 is not chosen, so 1
        // is written and stands for its group; 3 and 4 are dropped as repeats of 2.
        QTest::newRow("--unique inside --frames")
            << QStringList{"--unique", "--frames=1-4"} << QStringList{"1.png", "2.png"} << 0 << "";
        // {name} is the source name without its extension, so rep.gif gives rep, and {n:03} pads
        // the frame number to three digits.
        QTest::newRow("--name padded") << QStringList{"--name={name}-{n:03}.png", "--frames=0,5"}
                                       << QStringList{"rep-000.png", "rep-005.png"} << 0 << "";
        QTest::newRow("--name without extension")
            << QStringList{"--name", "f{n}", "--frames=3"} << QStringList{"f3"} << 0 << "";
        QTest::newRow("--timing") << QStringList{"--timing", "--frames=0"}
                                  << QStringList{"0.png", "frames.ffconcat", "frames.json"} << 0 << "";
        // Starts 0, 0.1, 0.3, 0.6, 1 and 1.5 s; 2.1 s in all.
        QTest::newRow("--fps") << QStringList{"--fps", "2"} << QStringList{"0.png", "2.png", "4.png", "5.png"}
                               << 0 << "";
        // Two samples a second fall at 0, 0.5, 1, 1.5 and 2 s, which show frames 0, 2, 4, 5 and 5.
        // With --unique, frame 4 goes too, since it looks like frame 2.
        QTest::newRow("--fps with --unique")
            << QStringList{"--fps=2", "--unique"} << QStringList{"0.png", "2.png", "5.png"} << 0 << "";
        // The rate is given as a fraction, about 29.97 a second. Samples lie some 0.033 s apart,
        // closer than the shortest delay of 0.1 s, so no frame in the range is missed and none is
        // written under a second name.
        QTest::newRow("--fps faster than the frames, inside --frames")
            << QStringList{"--fps=30000/1001", "--frames=3-"} << QStringList{"3.png", "4.png", "5.png"} << 0
            << "";
        // Sampling starts at the given start and not at 0: 0.5 s shows frame 2 and 1.5 s shows
        // frame 5, while the next sample at 2.5 s lies past the end at 2.1 s.
        QTest::newRow("--fps from --start")
            << QStringList{"--fps", "1", "--start", "0:00.5"} << QStringList{"2.png", "5.png"} << 0 << "";
        // The end is exclusive. Frames 2, 3 and 4 start at 0.3, 0.6 and 1 s, and frame 5, which
        // starts exactly at 1.5 s, is left out.
        QTest::newRow("--start and --end")
            << QStringList{"--start=0.3", "--end=1.5"} << QStringList{"2.png", "3.png", "4.png"} << 0 << "";
        // The command line is well formed and it is this file that is too short for it, hence code
        // 1. An end before the start is wrong for any file and gives 2 in the next row.
        QTest::newRow("--start past the end")
            << QStringList{"--start", "3"} << QStringList{} << 1
            << "framesmith-split: rep.gif: --fps, --start and --end choose no frame of it: it plays for 2.1 "
               "s\n";
        QTest::newRow("--end before --start")
            << QStringList{"--start=1", "--end=0.5"} << QStringList{} << 2
            << "framesmith-split: --end must come after --start (see --help)\n";
        QTest::newRow("--fps of 0")
            << QStringList{"--fps=0"} << QStringList{} << 2
            << "framesmith-split: --fps needs a rate above 0 and at most 1000000 such "
               "as 10, 29.97 or 30000/1001, not '0' (see --help)\n";
        // In the MM:SS form the seconds must stay below 60, so 1:75 is refused and not read as
        // 2:15.
        QTest::newRow("--start not a time")
            << QStringList{"--start", "1:75"} << QStringList{} << 2
            << "framesmith-split: --start needs a time in seconds such as 1.5, or as MM:SS.mmm or "
               "HH:MM:SS.mmm, not '1:75' (see --help)\n";
        // Frame 2 exists, but the list as a whole is refused before anything is written. The
        // numbers start at 0, so frame 6 is the first one beyond a file of six frames.
        QTest::newRow("--frames past the end")
            << QStringList{"--frames=2,6-"} << QStringList{} << 1
            << "framesmith-split: rep.gif: --frames asks for frame 6 of 6 (0 to 5)\n";
        QTest::newRow("--frames backwards")
            << QStringList{"--frames=3-1"} << QStringList{} << 2
            << "framesmith-split: --frames needs indices from 0 such as 0-9,20,30-, not '3-1' (see --help)\n";
        QTest::newRow("--frames empty item") << QStringList{"--frames=1,,2"} << QStringList{} << 2
                                             << "framesmith-split: --frames needs indices from 0 such as "
                                                "0-9,20,30-, not '1,,2' (see --help)\n";
        QTest::newRow("--name with a separator") << QStringList{"--name=a/{n}.png"} << QStringList{} << 2
                                                 << "framesmith-split: --name may not hold a separator or "
                                                    "\"..\": frames stay in their split folder "
                                                    "(see --help)\n";
        QTest::newRow("--name with ..") << QStringList{"--name=..{n}"} << QStringList{} << 2
                                        << "framesmith-split: --name may not hold a separator or \"..\": "
                                           "frames stay in their split folder "
                                           "(see --help)\n";
        QTest::newRow("--name without {n}")
            << QStringList{"--name={name}.png"} << QStringList{} << 2
            << "framesmith-split: --name needs {n} or {n:0W}, or every frame of a "
               "file would get the same name (see --help)\n";
        QTest::newRow("--name unknown field") << QStringList{"--name={n}-{size}.png"} << QStringList{} << 2
                                              << "framesmith-split: --name knows {n}, {n:0W} (W from 1 to "
                                                 "10) and {name}, not {size} (see --help)\n";
        QTest::newRow("--json alone") << QStringList{"--json"} << QStringList{} << 2
                                      << "framesmith-split: --json goes with --info (see --help)\n";
        QTest::newRow("--info with --timing") << QStringList{"--info", "--timing"} << QStringList{} << 2
                                              << "framesmith-split: --info writes nothing: "
                                                 "--unique, --name and --timing are for a split "
                                                 "(see --help)\n";
    }

    void writesWhatItIsAskedFor() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, written);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString gifPath = root_.filePath("rep.gif");
        QVERIFY(writeFixtureGif(repeatingGif(), gifPath));
        // QFETCH made a local copy of the row's list, so appending the file name here does not
        // touch the table. The file comes last, after the options under test.
        const Outcome outcome = runSplit(arguments << "rep.gif", root_.path());
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.standardError, message);
        const QString folder = root_.filePath("Split-rep.gif");
        // In the refused rows the split folder does not exist, so this compares an empty list with
        // an empty list and shows that no frame was written there.
        QCOMPARE(filesIn(folder), written);

        // Frames skipped before the first selected one still shape it: each is the frame as the file shows
        // it.
        Image image = Image::load(gifPath.toStdString());
        // Expected names that are not a bare number, such as f3, rep-000.png or frames.json, are
        // skipped: the pixel check needs the source frame number and reads it from the name.
        const QRegularExpression numbered("^(\\d+)\\.png$");
        for (const QString& name : written) {
            const QRegularExpressionMatch match = numbered.match(name);
            if (!match.hasMatch())
                continue;
            // The library selects the frame by its number in the source, while the program may
            // have started with a later one. Equal pixels for --frames=4- show that it still
            // composed frames 0 to 3 underneath.
            QVERIFY(image.selectActiveFrame(frameDimensionTime, match.captured(1).toUInt()));
            QVERIFY2(largestDifference(*image.activeFrame(), QImage(QDir(folder).filePath(name))) == 0,
                     qPrintable(name));
        }
    }

    void describesFramesWithoutWriting() {
        // The last argument is the loop count stored in the file, which the checks below read back
        // as 3.
        QVERIFY(writeFixtureGif(timedGif(), root_.filePath("timed.gif"), 3));
        // The missing file sets the exit code to 1 and puts a line on standard error, yet standard
        // output must still be one complete JSON document with an entry for each input.
        const Outcome json = runSplit({"--info", "--json", "timed.gif", "missing.gif"}, root_.path());
        QCOMPARE(json.exitCode, 1);
        QCOMPARE(json.standardError, QStringLiteral("framesmith-split: missing.gif: file not found\n"));
        QJsonParseError parseError;
        const QJsonObject document =
            QJsonDocument::fromJson(json.standardOutput.toUtf8(), &parseError).object();
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        QCOMPARE(document["program"].toString(), QStringLiteral("framesmith-split"));
        const QJsonArray files = document["files"].toArray();
        QCOMPARE(files.size(), 2);
        const QJsonObject timed = files[0].toObject();
        QCOMPARE(timed["source"].toString(), QStringLiteral("timed.gif"));
        QCOMPARE(timed["width"].toInt(), 4);
        QCOMPARE(timed["frame_count"].toInt(), 4);
        QCOMPARE(timed["loop"].toObject()["stored"].toInt(), 3);
        // The stored number counts repeats after the first showing, so 3 stored means 4 plays.
        QCOMPARE(timed["loop"].toObject()["plays"].toInt(), 4);
        QVERIFY(timed["damage"].isNull());
        // 0.36 s is the sum of the stored delays, 10 + 0 + 1 + 25 cs. The played sum counts the 0
        // and 1 cs delays as 10 cs each, which gives 0.55 s.
        QCOMPARE(timed["seconds"].toDouble(), 0.36);
        QCOMPARE(timed["played_seconds"].toDouble(), 0.55);
        const QJsonArray frames = timed["frames"].toArray();
        QCOMPARE(frames.size(), 4);
        const int delays[] = {10, 0, 1, 25};
        const double played[] = {0.1, 0.1, 0.1, 0.25};
        // Stored disposals 0 and 1 share the word keep, since both leave the frame in place; 2 is
        // clear and 3 is restore_previous.
        const char* disposals[] = {"keep", "keep", "clear", "restore_previous"};
        for (int k = 0; k < 4; ++k) {
            const QJsonObject frame = frames[k].toObject();
            QCOMPARE(frame["index"].toInt(), k);
            QCOMPARE(frame["delay"].toObject()["numerator"].toInt(), delays[k]);
            QCOMPARE(frame["delay"].toObject()["denominator"].toInt(), 100);
            QCOMPARE(frame["delay_seconds"].toDouble(), delays[k] / 100.0);
            QCOMPARE(frame["played_delay_seconds"].toDouble(), played[k]);
            QCOMPARE(frame["disposal"].toString(), QString(disposals[k]));
            QCOMPARE(frame["blend"].toString(), QStringLiteral("over"));
        }
        const QJsonObject part = frames[1].toObject();
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // between macro arguments.
        QCOMPARE((QList<int>{part["left"].toInt(), part["top"].toInt(), part["width"].toInt(),
                             part["height"].toInt()}),
                 (QList<int>{1, 1, 2, 2}));
        // The whole object is compared, so a file that failed must carry its name and the reason
        // and no other key.
        QCOMPARE(files[1].toObject(), (QJsonObject{{"source", "missing.gif"}, {"error", "file not found"}}));

        const Outcome text = runSplit({"--info", "timed.gif"}, root_.path());
        QCOMPARE(text.exitCode, 0);
        const QStringList lines = text.standardOutput.split('\n', Qt::SkipEmptyParts);
        // One line for each of the four frames and then the summary line.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[1],
                 QStringLiteral("timed.gif: frame 1: 2x2 at 1,1, delay 0 s (plays 0.1 s), disposal keep, "
                                "blend over"));
        QCOMPARE(
            lines[4],
            QStringLiteral("timed.gif: 4 frames, 4x4, 0.36 s (plays 0.55 s), plays 4 times (loop field 3)"));
        QCOMPARE(filesIn(root_.path()), QStringList{"timed.gif"});
    }

    // A written frame stands for the repeats --unique skipped after it and is shown for all their time.
    void uniqueFramesKeepTheTimeOfTheirRepeats() {
        QVERIFY(writeFixtureGif(repeatingGif(), root_.filePath("rep.gif")));
        QCOMPARE(runSplit({"--unique", "--timing", "rep.gif"}, root_.path()).exitCode, 0);
        const QString folder = root_.filePath("Split-rep.gif");
        const QJsonObject file = QJsonDocument::fromJson(contentsOf(folder + "/frames.json"))
                                     .object()["files"]
                                     .toArray()[0]
                                     .toObject();
        // frame_count describes the source, with its 6 frames, while the written array holds one
        // entry for each of the 3 files.
        QCOMPARE(file["frame_count"].toInt(), 6);
        const QJsonArray written = file["written"].toArray();
        QCOMPARE(written.size(), 3);
        const QStringList names{"0.png", "2.png", "5.png"};
        const QList<QJsonArray> sources{{0, 1}, {2, 3, 4}, {5}};
        // Each value sums the delays of a group: 10 + 20 = 30 cs, 30 + 40 + 50 = 120 cs, and 60 cs
        // alone. No delay is 0 or 1 cs, so stored and played times agree in the checks below.
        const QList<double> seconds{0.3, 1.2, 0.6};
        for (int k = 0; k < 3; ++k) {
            const QJsonObject entry = written[k].toObject();
            QCOMPARE(entry["file"].toString(), names[k]);
            QCOMPARE(entry["frames"].toArray(), sources[k]);
            QCOMPARE(entry["seconds"].toDouble(), seconds[k]);
            QCOMPARE(entry["played_seconds"].toDouble(), seconds[k]);
        }
        const QString ffconcat = QString::fromUtf8(contentsOf(folder + "/frames.ffconcat"));
        // The 1.2 s of frames 2, 3 and 4 must stand at the one file written for them. Losing the
        // repeats' time would leave 0.300000 here and make a rebuilt clip too short.
        QVERIFY2(ffconcat.contains("file '2.png'\noption framerate 100\nduration 1.200000\n"),
                 qPrintable(ffconcat));
    }

    // --info and frames.json tell where on the played clock each chosen frame starts.
    void timesOfChosenFramesAreTold() {
        QVERIFY(writeFixtureGif(repeatingGif(), root_.filePath("rep.gif")));
        // The frames that samples at 0, 0.5, 1, 1.5 and 2 s land on, with frame 5 hit twice but
        // listed once. The starts below are those of the frames themselves, not the times of the
        // samples.
        const QList<int> chosen{0, 2, 4, 5};
        const QList<double> starts{0, 0.3, 1.0, 1.5};
        QCOMPARE(runSplit({"--fps", "2", "--timing", "rep.gif"}, root_.path()).exitCode, 0);
        const QJsonObject file =
            QJsonDocument::fromJson(contentsOf(root_.filePath("Split-rep.gif/frames.json")))
                .object()["files"]
                .toArray()[0]
                .toObject();
        const QJsonArray written = file["written"].toArray();
        QCOMPARE(written.size(), chosen.size());
        for (int k = 0; k < chosen.size(); ++k) {
            const QJsonObject entry = written[k].toObject();
            QCOMPARE(entry["file"].toString(), QStringLiteral("%1.png").arg(chosen[k]));
            // Without --unique an entry lists its own frame alone, even though frame 4 looks the
            // same as frame 2.
            QCOMPARE(entry["frames"].toArray(), QJsonArray{chosen[k]});
            QCOMPARE(entry["played_start_seconds"].toDouble(), starts[k]);
            // The written array is indexed by output order and the frames array by source number,
            // hence k for one and chosen[k] for the other. Both must give the same start.
            QCOMPARE(file["frames"].toArray()[chosen[k]].toObject()["played_start_seconds"].toDouble(),
                     starts[k]);
        }

        // Rebuilt, the clip runs at the rate it was taken at: each frame for 0.5 s a time it was taken.
        const QString ffconcat =
            QString::fromUtf8(contentsOf(root_.filePath("Split-rep.gif/frames.ffconcat")));
        // Samples at 1.5 and 2 s both fall on frame 5, so it gets 2 * 0.5 = 1 s; the other three
        // are hit once each.
        for (const auto& [name, seconds] : {std::pair{"0.png", "0.500000"},
                                            {"2.png", "0.500000"},
                                            {"4.png", "0.500000"},
                                            {"5.png", "1.000000"}})
            QVERIFY2(ffconcat.contains(
                         QStringLiteral("file '%1'\noption framerate 100\nduration %2\n").arg(name, seconds)),
                     qPrintable(ffconcat));

        const Outcome json = runSplit({"--info", "--json", "--fps=2", "rep.gif"}, root_.path());
        QCOMPARE(json.exitCode, 0);
        const QJsonObject described =
            QJsonDocument::fromJson(json.standardOutput.toUtf8()).object()["files"].toArray()[0].toObject();
        QCOMPARE(described["chosen"].toArray(), (QJsonArray{0, 2, 4, 5}));
        // The JSON form still describes the six source frames and gives the choice as a separate
        // list, whereas the text form below has lines for the chosen frames.
        QCOMPARE(described["frames"].toArray().size(), 6);

        const Outcome text = runSplit({"--info", "--fps=2", "rep.gif"}, root_.path());
        QCOMPARE(text.exitCode, 0);
        const QStringList lines = text.standardOutput.split('\n', Qt::SkipEmptyParts);
        // Four frame lines, then two closing lines, of which the last tells how many frames were
        // chosen.
        QCOMPARE(lines.size(), chosen.size() + 2);
        for (int k = 0; k < chosen.size(); ++k) {
            QVERIFY2(lines[k].startsWith(QStringLiteral("rep.gif: frame %1: ").arg(chosen[k])),
                     qPrintable(lines[k]));
            // The number is formatted in its shortest form, so the starts read 0, 0.3, 1 and 1.5:
            // the text must say 1 s and not 1.0 s.
            QVERIFY2(lines[k].endsWith(QStringLiteral(", starts at %1 s").arg(starts[k])),
                     qPrintable(lines[k]));
        }
        QCOMPARE(lines.last(), QStringLiteral("rep.gif: 4 of 6 frames chosen"));
        const Outcome listed = runSplit({"--info", "--frames=1,3", "rep.gif"}, root_.path());
        QCOMPARE(listed.exitCode, 0);
        const QStringList listedLines = listed.standardOutput.split('\n', Qt::SkipEmptyParts);
        // Two chosen frames and the two closing lines. Frame 3 starts after 10 + 20 + 30 cs, which
        // is the 0.6 s checked below.
        QCOMPARE(listedLines.size(), 4);
        QVERIFY2(listedLines[1].startsWith("rep.gif: frame 3: ") &&
                     listedLines[1].endsWith(", starts at 0.6 s"),
                 qPrintable(listedLines[1]));
        QCOMPARE(listedLines.last(), QStringLiteral("rep.gif: 2 of 6 frames chosen"));
        // The start lies past the 2.1 s the file plays for. The refusal must come before any
        // description is printed, so standard output stays empty.
        const Outcome beyond = runSplit({"--info", "--start=5", "rep.gif"}, root_.path());
        QCOMPARE(beyond.exitCode, 1);
        QCOMPARE(beyond.standardOutput, QString());
        QCOMPARE(
            beyond.standardError,
            QStringLiteral("framesmith-split: rep.gif: --fps, --start and --end choose no frame of it: it "
                           "plays for 2.1 s\n"));
        QCOMPARE(filesIn(root_.path()), QStringList{"rep.gif"});
    }

    // ffmpeg, given the concat list, plays each frame for the time a browser does; the file name holds a
    // quote, which the list must escape.
    void ffmpegRebuildsTheAnimationAtItsPace() {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
            QStandardPaths::findExecutable("ffprobe").isEmpty())
            QSKIP("ffmpeg or ffprobe is not installed: nothing to rebuild the animation with");
        FixtureGif gif = solidFramesGif(8, 8, 5);
        // The delays bring together 0 cs, which plays as 10, and 7 cs, which is short but kept as
        // it is. The played times are 20, 50, 10, 7 and 30 cs, 1.17 s in all.
        const int delays[] = {20, 50, 0, 7, 30};
        for (std::size_t k = 0; k < 5; ++k)
            gif.frames[k].delayCentiseconds = delays[k];
        QVERIFY(writeFixtureGif(gif, root_.filePath("it's.gif")));
        // The name pattern adds a space to the quote, so both characters stand in the file names
        // that the list hands to ffmpeg.
        QCOMPARE(runSplit({"--timing", "--name={name} {n}.png", "it's.gif"}, root_.path()).exitCode, 0);
        const QString folder = root_.filePath("Split-it's.gif");
        for (const char* video : {"out.gif", "out.mp4"}) {
            QProcess ffmpeg;
            ffmpeg.setWorkingDirectory(folder);
            // ffmpeg's concat reader by default refuses names with characters such as spaces and
            // quotes; -safe 0 lifts that. The working folder set above makes the rebuilt files
            // land beside the frames.
            ffmpeg.start("ffmpeg",
                         {"-v", "error", "-f", "concat", "-safe", "0", "-i", "frames.ffconcat", video});
            QVERIFY(ffmpeg.waitForFinished(120000));
            QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());
        }
        // The GIF keeps every start exactly; 0 cs plays as 10 cs.
        const QList<double> expectedStarts{0.0, 0.2, 0.7, 0.8, 0.87};
        const QList<double> starts = frameStarts(QDir(folder).filePath("out.gif"));
        // More starts than frames are allowed, because the list names the last frame a second
        // time; just the first five are compared.
        QVERIFY2(starts.size() >= expectedStarts.size(), qPrintable(QString::number(starts.size())));
        for (int k = 0; k < expectedStarts.size(); ++k)
            QVERIFY2(qAbs(starts[k] - expectedStarts[k]) < 0.001,
                     qPrintable(QStringLiteral("frame %1 starts at %2").arg(k).arg(starts[k])));
        // The video runs at a constant rate, so only its length is the animation's: 1.17 s, plus what ffmpeg
        // guesses for the last frame, which repeats in the list so that its own time counts.
        const double length = playedDuration(QDir(folder).filePath("out.mp4"));
        // The upper bound is the 1.17 s played, plus at most another 0.3 s for the repeated last
        // frame, plus 0.05 s of slack for the constant frame rate.
        QVERIFY2(length >= 1.17 && length <= 1.17 + 0.3 + 0.05, qPrintable(QString::number(length)));
    }

    // A damaged file gets the frames a browser shows, and one line saying where it broke off; only the
    // missing trailer after complete frames is not damage.
    void damagedFileKeepsWhatArrivedAndSaysSo_data() {
        QTest::addColumn<QByteArray>("content"); // null: the cut-off file of the report that found the fault
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<int>("frames");
        // The blocks carry no trailer, so dropping three bytes cuts into the data of the third
        // frame. That frame is still written, with what could be decoded, and is counted among the
        // 3.
        QTest::newRow("cut off in the third frame")
            << threeFrames().blocks().chopped(3) << QStringList{}
            << "framesmith-split: d.gif: data ends in frame 3; 3 frames written" << 3;
        // Code 7 comes when the table reaches only 6.
        QTest::newRow("bad code in the second frame")
            << threeFrames({4, 1, 7, 2, 5}).withTrailer() << QStringList{}
            << "framesmith-split: d.gif: bad data in frame 2; 2 frames written" << 2;
        // The frame's data opens with code 7, which no table entry stands behind at that point.
        // The frame is written all the same, and the good third frame after it is not.
        QTest::newRow("bad first code")
            << threeFrames({7}).withTrailer() << QStringList{}
            << "framesmith-split: d.gif: bad data in frame 2; 2 frames written" << 2;
        QTest::newRow("only the trailer missing")
            << threeFrames().blocks() << QStringList{} << QString() << 3;
        // The same cut file as in the first row, but the choice ends with the second frame. The
        // damage lies beyond what was asked for, so there is no message and the exit code is 0.
        QTest::newRow("cut off, but the frames asked for end before")
            << threeFrames().blocks().chopped(3) << QStringList{"--frames=0-1"} << QString() << 2;
        QTest::newRow("muybridge cut after 35670 bytes")
            << QByteArray() << QStringList{}
            << "framesmith-split: d.gif: data ends in frame 76; 76 frames written" << 76;
    }

    void damagedFileKeepsWhatArrivedAndSaysSo() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, options);
        QFETCH(QString, errorLine);
        QFETCH(int, frames);
        // Null is tested and not empty, because a row could also hold an empty file as its
        // content. For the null row the bytes come from the corpus, cut to the length named in the
        // row.
        if (content.isNull()) {
            FRAMESMITH_REQUIRE_CORPUS();
            content = contentsOf(corpusPath(QStringLiteral("real/gifplayer-muybridge.gif"))).left(35670);
        }
        QFile gif(root_.filePath("d.gif"));
        QVERIFY(gif.open(QIODevice::WriteOnly) && gif.write(content) == content.size());
        gif.close();
        const Outcome outcome = runSplit(options + QStringList{"-o", "out", "d.gif"}, root_.path());
        // The table holds no exit code: a row with a message expects 1, a row without one expects
        // 0.
        QCOMPARE(outcome.exitCode, errorLine.isEmpty() ? 0 : 1);
        QCOMPARE(outcome.standardError, errorLine.isEmpty() ? QString() : errorLine + u'\n');
        const QString folder = root_.filePath("out/Split-d.gif");
        QCOMPARE(filesIn(folder), pngNames(frames));
        Image image = Image::load(gif.fileName().toStdString());
        // The last frame written is compared, which in the damaged rows is the broken one. Program
        // and library must agree on how much of it was decoded and on what shows in the rest.
        QVERIFY(image.selectActiveFrame(frameDimensionTime, std::uint32_t(frames - 1)));
        QVERIFY(largestDifference(*image.activeFrame(), QImage(QDir(folder).filePath(
                                                            QStringLiteral("%1.png").arg(frames - 1)))) == 0);
    }

    // The progress line is for people: it shows on a terminal (a pseudo-terminal from script(1)), never in a
    // pipe.
    void progressLineOnlyOnTerminal_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("shown");
        QTest::newRow("terminal") << "" << true;
        QTest::newRow("terminal, -q") << "-q" << false;
    }

    void progressLineOnlyOnTerminal() {
        QFETCH(QString, options);
        QFETCH(bool, shown);
        if (QStandardPaths::findExecutable("script").isEmpty())
            QSKIP("script(1) is not installed: no pseudo-terminal to run in");
        QVERIFY(writeFixtureGif(solidFramesGif(4, 4, 3), root_.filePath("p.gif")));
        // The command goes through a shell, so the program path is quoted in case it holds spaces.
        // The options stay outside quotes, so an empty string leaves no argument behind.
        const QString command =
            QStringLiteral("'%1' %2 p.gif").arg(QStringLiteral(FRAMESMITH_SPLIT_BINARY), options);
        QProcess process;
        process.setWorkingDirectory(root_.path());
        // With -e script returns the exit code of the command it ran, which the check below needs;
        // -q leaves out its own start and end messages, and /dev/null takes the recording.
        process.start("script", {"-qec", command, "/dev/null"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        // On a pseudo-terminal the program's two output streams arrive as one, so the progress
        // text is looked for in script's standard output. The text ends at the comma because what
        // follows is not fixed.
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).contains("1/1 files, 3/3 frames, 100%, "),
                 shown);
        QCOMPARE(filesIn(root_.filePath("Split-p.gif")), pngNames(3));
    }

    // "-" reads standard input, named stdin, and splits it as the same file named on the command line.
    void readsStandardInput() {
        QVERIFY(writeFixtureGif(repeatingGif(), root_.filePath("rep.gif")));
        const QByteArray gif = contentsOf(root_.filePath("rep.gif"));
        const QStringList options{"-o", "out", "--name={name}-{n}.png", "--timing"};
        // The third argument is the data fed to the program's standard input.
        const Outcome piped = runSplit(options + QStringList{"-"}, root_.path(), gif);
        QCOMPARE(piped.standardError, QString());
        QCOMPARE(piped.exitCode, 0);
        QCOMPARE(runSplit(options + QStringList{"rep.gif"}, root_.path()).exitCode, 0);
        const QString folder = root_.filePath("out/Split-stdin");
        QStringList names{"frames.ffconcat", "frames.json"};
        // Both runs use the same options, so each pair of files differs in name alone: {name}
        // becomes stdin in one and rep in the other, and the bytes must be equal.
        for (int k = 0; k < 6; ++k) {
            const QString name = QStringLiteral("stdin-%1.png").arg(k);
            names << name;
            QCOMPARE(contentsOf(QDir(folder).filePath(name)),
                     contentsOf(root_.filePath(QStringLiteral("out/Split-rep.gif/rep-%1.png").arg(k))));
        }
        names.sort();
        QCOMPARE(filesIn(folder), names);
        const QJsonObject file = QJsonDocument::fromJson(contentsOf(folder + "/frames.json"))
                                     .object()["files"]
                                     .toArray()[0]
                                     .toObject();
        QCOMPARE(file["source"].toString(), QStringLiteral("stdin"));

        const Outcome text = runSplit({"-o", "bad", "-"}, root_.path(), "plain text, not a picture");
        QCOMPARE(text.exitCode, 1);
        QCOMPARE(text.standardError, QStringLiteral("framesmith-split: stdin: not a decodable image\n"));
        // A second "-" would find the input already used up, so the command line is refused as a
        // whole with code 2, although rep.gif between the two could have been split.
        const Outcome twice = runSplit({"-", "rep.gif", "-"}, root_.path(), gif);
        QCOMPARE(twice.exitCode, 2);
        QCOMPARE(twice.standardError,
                 QStringLiteral("framesmith-split: - (standard input) is given more than "
                                "once, and can be read only once (see --help)\n"));
    }

    // Standard input left on a terminal would wait for typing: refused at once.
    void refusesStandardInputOnATerminal() {
        if (QStandardPaths::findExecutable("script").isEmpty())
            QSKIP("script(1) is not installed: no pseudo-terminal to run in");
        QProcess process;
        process.setWorkingDirectory(root_.path());
        process.start("script",
                      {"-qec", QStringLiteral("'%1' -o out -").arg(QStringLiteral(FRAMESMITH_SPLIT_BINARY)),
                       "/dev/null"});
        // If the program did wait for typing, nothing would arrive and this wait would run into
        // its 60 second limit and fail.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
        // The text is searched for and not compared whole, since a terminal turns line ends into
        // carriage return and line feed and also mixes both output streams.
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput())
                    .contains("framesmith-split: - reads an animation from standard input, which is a "
                              "terminal: pipe one in, as in curl URL | framesmith-split - (see --help)"));
        QVERIFY(!QFileInfo::exists(root_.filePath("out")));
    }

    void splitsApngAndWebp() {
        const QString apng = root_.filePath("anim.png");
        const QString webp = root_.filePath("anim.webp");
        if (!writeFfmpegApng(apng) || !writeGif2Webp(webp))
            QSKIP("ffmpeg and gif2webp make the fixtures (scripts/setup.sh installs them)");
        // The two sources share the base name anim. Their split folders stay apart because the
        // folder name keeps the extension: Split-anim.png and Split-anim.webp.
        const Outcome outcome = runSplit({"-q", "-o", "out", apng, webp}, root_.path());
        QCOMPARE(outcome.exitCode, 0);
        for (const QString& source : {apng, webp}) {
            const QString folder = root_.filePath("out/Split-" + QFileInfo(source).fileName());
            QCOMPARE(filesIn(folder), pngNames(5));
            Image image = Image::load(source.toStdString());
            for (std::uint32_t k = 0; k < 5; ++k) {
                QVERIFY(image.selectActiveFrame(frameDimensionTime, k));
                QVERIFY2(largestDifference(*image.activeFrame(), QImage(QDir(folder).filePath(
                                                                     QStringLiteral("%1.png").arg(k)))) == 0,
                         qPrintable(QStringLiteral("%1, frame %2").arg(source).arg(k)));
            }
        }
    }

    // A cut-off APNG or WebP fails like a damaged GIF: its frames are written, and the line says where it
    // ended.
    void cutOffApngAndWebpFailWithTheirReason() {
        const QString apng = root_.filePath("anim.png");
        const QString webp = root_.filePath("anim.webp");
        if (!writeFfmpegApng(apng) || !writeGif2Webp(webp))
            QSKIP("ffmpeg and gif2webp make the fixtures (scripts/setup.sh installs them)");
        QStringList expectedLines;
        for (const QString& path : {apng, webp}) {
            QFile file(path);
            // The file is opened for reading and writing because WriteOnly alone would empty it
            // first. Seven tenths of its size remain: of 1000 bytes, the first 700.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(file.size() * 7 / 10));
            file.close();
            // Neither the wording of the damage nor the number of frames left is fixed here, since
            // both depend on what the installed tools wrote. The library opens the cut file first,
            // and the program must repeat its message and count.
            Result<FrameStream> stream = FrameStream::open(path.toStdString());
            QVERIFY(stream.ok() && stream->damage());
            expectedLines << QStringLiteral("framesmith-split: %1: %2; %3 frames written")
                                 .arg(QFileInfo(path).fileName(),
                                      QString::fromStdString(stream->damage()->message()))
                                 .arg(stream->frameCount());
        }
        // The expected lines stand in the order of the arguments and are compared as one text, so
        // the run uses a single worker.
        const Outcome outcome =
            runSplit({"-q", "-j", "1", "-o", "out", "anim.png", "anim.webp"}, root_.path());
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.standardError, expectedLines.join(u'\n') + u'\n');
    }

    // Where the file disagrees with itself but every frame a browser shows is written, the split succeeds and
    // says what disagrees, in this program's words: no raw line of a library's.
    void warningsLeaveTheSplitWhole_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("warning");
        ApngFixture apng;
        apng.width = 4;
        apng.height = 2;
        // Three frames of 4 x 2 pixels at four bytes each, 32 bytes a frame, filled with 60, 120
        // and 180 so that no two look alike.
        for (std::uint8_t k = 0; k < 3; ++k)
            apng.frames.push_back(
                ApngFixtureFrame{0, 0, 4, 2, std::vector<std::uint8_t>(32, std::uint8_t(60 * k + 60))});
        const std::vector<PngChunk> chunks = apngChunks(apng);
        // Returns the position of the first chunk of a type, or one past the end if there is none,
        // so it must be asked for types the fixture contains. It searches the unchanged list,
        // whose positions also hold for each altered copy.
        const auto indexOf = [&chunks](const std::string& type) {
            return std::size_t(std::find_if(chunks.begin(), chunks.end(),
                                            [&type](const PngChunk& chunk) { return chunk.type == type; }) -
                               chunks.begin());
        };
        std::vector<PngChunk> changed = chunks;
        // The chunk starts with the frame count as four bytes, highest first, so byte 3 is its
        // lowest. Writing 11 there turns a count of 3 into 11.
        changed[indexOf("acTL")].data[3] = 11;
        QTest::newRow("acTL counts more frames")
            << joinPng(changed) << 3 << "acTL declares 11 frames, the file holds 3";
        // Each row starts again from the unchanged chunks, so that one fault at a time is in the
        // file and one warning is expected.
        changed = chunks;
        // The first fdAT belongs to the second frame, because the first frame's pixels are in the
        // IDAT; the expected text therefore speaks of frame 2.
        changed[indexOf("fdAT")].badCrc = true;
        QTest::newRow("bad CRC on an fdAT")
            << joinPng(changed) << 3
            << "frame 2: an fdAT has a bad CRC; its data is used, as browsers use it";
        changed = chunks;
        // Without a valid acTL the file counts as a still picture, so one frame is expected
        // instead of three.
        changed[indexOf("acTL")].badCrc = true;
        QTest::newRow("bad CRC on acTL")
            << joinPng(changed) << 1
            << "acTL has a bad CRC: the animation is dropped, and its first image is shown alone";
    }

    void warningsLeaveTheSplitWhole() {
        QFETCH(QByteArray, file);
        QFETCH(int, frames);
        QFETCH(QString, warning);
        QFile written(root_.filePath("a.png"));
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(file);
        written.close();
        const QString line = QStringLiteral("framesmith-split: a.png: warning: ") + warning + u'\n';
        const Outcome outcome = runSplit({"-q", "-o", "out", "a.png"}, root_.path());
        QCOMPARE(outcome.exitCode, 0);
        // Standard error must equal the one warning line exactly, which is what catches a message
        // printed directly by a library. The -q option does not silence warnings.
        QCOMPARE(outcome.standardError, line);
        QCOMPARE(filesIn(root_.filePath("out/Split-a.png")), pngNames(frames));
        // Describing the file must give the same warning as splitting it, again with code 0.
        const Outcome info = runSplit({"--info", "a.png"}, root_.path());
        QCOMPARE(info.exitCode, 0);
        QCOMPARE(info.standardError, line);
    }

    void answersHelpAndVersion() {
        for (const char* option : {"--help", "-h"}) {
            // No good.gif exists in this test's folder, so the exit code of 0 shows that a request
            // for help is answered before any input is opened, even when the option comes after a
            // file name.
            const Outcome help = runSplit({"good.gif", option}, root_.path());
            QCOMPARE(help.exitCode, 0);
            QVERIFY(help.standardOutput.startsWith("Usage: framesmith-split [OPTION]... FILE...\n"));
        }
        const Outcome version = runSplit({"--version"}, root_.path());
        QCOMPARE(version.exitCode, 0);
        // The version is compared as exact text, so this line has to change together with the
        // program's version.
        QCOMPARE(version.standardOutput, QStringLiteral("framesmith-split 1.1.5.8\n"));
    }

  private:
    // Owns the temporary folder: replacing or destroying it deletes the folder from disk, after
    // which paths built from root_ lead nowhere until init sets it again.
    std::unique_ptr<QTemporaryDir> work_;
    // Names the folder work_ owns and turns short names into full paths. It does not keep the
    // folder alive, and before the first init it does not point into it.
    QDir root_;
};

// Runs without a GUI application, which QImage does not need, so no display is required. The moc
// file included after it is there because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(SplitCommandTest)
#include "tst_SplitCommand.moc"
