#include "GifFixture.h"
#include "Image.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

struct Outcome {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

Outcome runSplit(const QStringList& arguments, const QString& workingFolder) {
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(FRAMESMITH_SPLIT_BINARY), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Frames that need composing: a partial frame with transparency over the first, a restore to background that
// leaves transparent pixels, and a local palette that pushes the composed frame past 256 colours.
FixtureGif composedGif() {
    FixtureGif gif = solidFramesGif(32, 16, 1);
    for (int i = 0; i < 32 * 16; ++i)
        gif.frames[0].indices[std::size_t(i)] = std::uint8_t(i % 256);
    FixtureFrame overlay;
    overlay.left = 3;
    overlay.top = 2;
    overlay.width = 8;
    overlay.height = 8;
    overlay.transparentIndex = 5;
    overlay.disposal = 2;
    for (int i = 0; i < 64; ++i)
        overlay.indices.push_back(std::uint8_t(i % 3 == 0 ? 5 : 200 + i % 7));
    gif.frames.push_back(overlay);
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

bool sameFrame(const QImage& written, const Canvas& composed) {
    const QImage image = written.convertToFormat(QImage::Format_RGBA8888);
    if (image.width() != composed.width || image.height() != composed.height)
        return false;
    for (int y = 0; y < composed.height; ++y) {
        for (int x = 0; x < composed.width; ++x) {
            const std::uint8_t* expected = composed.row(y) + x * 4;
            const std::uint8_t* actual = image.constScanLine(y) + x * 4;
            if (!(expected[3] == 0 && actual[3] == 0) && std::memcmp(expected, actual, 4) != 0)
                return false;
        }
    }
    return true;
}

QStringList pngNames(int count) {
    QStringList names;
    for (int k = 0; k < count; ++k)
        names << QStringLiteral("%1.png").arg(k);
    names.sort();
    return names;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SplitCommandTest : public QObject {
    Q_OBJECT

  private slots:
    // A fresh folder per test, and per row of a table.
    void init() {
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
        root_ = QDir(work_->path());
    }

    void writesEveryComposedFrame() {
        const QString gifPath = root_.filePath("anim.gif");
        QVERIFY(writeFixtureGif(composedGif(), gifPath));
        const Outcome outcome = runSplit({"-o", "out", "-j", "2", gifPath}, root_.path());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.standardError, QString()); // no progress line when stderr is not a terminal
        const QString folder = root_.filePath("out/Split-anim.gif");
        QCOMPARE(filesIn(folder), pngNames(3));

        Image image = Image::load(gifPath.toStdString());
        QCOMPARE(image.frameCount(frameDimensionTime), 3u);
        for (std::uint32_t k = 0; k < 3; ++k) {
            QVERIFY(image.selectActiveFrame(frameDimensionTime, k));
            QVERIFY2(sameFrame(QImage(QDir(folder).filePath(QStringLiteral("%1.png").arg(k))),
                               *image.activeFrame()),
                     qPrintable(QStringLiteral("frame %1").arg(k)));
        }
    }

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
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("stale") == 5);
        stale.close();
        QCOMPARE(runSplit({"walk.gif"}, root_.path()).exitCode, 0);
        QCOMPARE(filesIn(root_.filePath("Split-walk.gif")), pngNames(2));
        QCOMPARE(QImage(root_.filePath("Split-walk.gif/0.png")).size(), QSize(5, 3));
    }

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
            QCOMPARE(filesIn(root_.filePath("two/" + folder)), names);
            for (const QString& name : names)
                QCOMPARE(contentsOf(root_.filePath("two/" + folder + "/" + name)),
                         contentsOf(root_.filePath("one/" + folder + "/" + name)));
        }
    }

    void reportsFailures_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstErrorLine");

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
        QTest::newRow("-j zero") << QStringList{"-j", "0", "good.gif"} << 2
                                 << "framesmith-split: -j needs a whole number from 1 to 256 (see --help)";
        QTest::newRow("-j not a number")
            << QStringList{"-j2x", "good.gif"} << 2
            << "framesmith-split: -j needs a whole number from 1 to 256 (see --help)";
        QTest::newRow("--jobs= too many")
            << QStringList{"--jobs=257", "good.gif"} << 2
            << "framesmith-split: --jobs needs a whole number from 1 to 256 (see --help)";
        QTest::newRow("-o without value")
            << QStringList{"good.gif", "-o"} << 2 << "framesmith-split: -o needs a value (see --help)";
        QTest::newRow("--output= empty") << QStringList{"--output=", "good.gif"} << 2
                                         << "framesmith-split: --output needs a value (see --help)";
    }

    void reportsFailures() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, firstErrorLine);
        QVERIFY(writeFixtureGif(solidFramesGif(4, 4, 2), root_.filePath("good.gif")));
        QFile text(root_.filePath("text.gif"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("plain text, not a picture") > 0);
        text.close();
        for (const char* name : {"blocker", "taken/Split-good.gif"}) {
            QVERIFY(root_.mkpath(QFileInfo(root_.filePath(name)).path()));
            QFile file(root_.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(root_.mkpath("frame/Split-good.gif/1.png/inside"));

        const Outcome outcome = runSplit(arguments, root_.path());
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.standardError, firstErrorLine + '\n');
        // A failing file does not stop the others.
        if (arguments.contains("nope.gif") || arguments.contains("text.gif"))
            QCOMPARE(filesIn(root_.filePath("Split-good.gif")), pngNames(2));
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
        const QString command =
            QStringLiteral("'%1' %2 p.gif").arg(QStringLiteral(FRAMESMITH_SPLIT_BINARY), options);
        QProcess process;
        process.setWorkingDirectory(root_.path());
        process.start("script", {"-qec", command, "/dev/null"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).contains("1/1 files, 3 frames, "), shown);
        QCOMPARE(filesIn(root_.filePath("Split-p.gif")), pngNames(3));
    }

    void answersHelpAndVersion() {
        for (const char* option : {"--help", "-h"}) {
            const Outcome help = runSplit({"good.gif", option}, root_.path());
            QCOMPARE(help.exitCode, 0);
            QVERIFY(help.standardOutput.startsWith("Usage: framesmith-split [OPTION]... FILE...\n"));
        }
        const Outcome version = runSplit({"--version"}, root_.path());
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.standardOutput, QStringLiteral("framesmith-split 1.1.5.8\n"));
    }

  private:
    std::unique_ptr<QTemporaryDir> work_;
    QDir root_;
};

QTEST_GUILESS_MAIN(SplitCommandTest)
#include "tst_SplitCommand.moc"
