// The ways one split pipeline writes for its different fronts: the last frame first (a window's split),
// straight into a chosen folder numbered from 1 (a window's saves), and each file's outcome and progress as
// it goes.
#include "BatchSplitter.h"
#include "GifFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

// Every entry of folder, hidden ones (a writer's temporary files) included, sorted.
QStringList entriesOf(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

QByteArray bytesOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// What the observer heard, and on each frame written, which frame files were there.
class RecordingObserver : public SplitObserver {
  public:
    explicit RecordingObserver(QString folder) : folder_(std::move(folder)) {}

    void fileStarted(std::size_t, std::uint32_t framesToWrite) override { started.push_back(framesToWrite); }
    void framesEncoded(std::size_t, std::uint32_t encoded, std::uint32_t) override {
        lastEncoded = encoded;
        if (onEncoded)
            onEncoded(encoded);
    }
    void framesWritten(std::size_t, std::uint32_t, std::uint32_t) override {
        filesSeen.push_back(entriesOf(folder_));
    }
    void fileEnded(std::size_t file, const FileOutcome& outcome) override {
        ended.emplace_back(file, outcome.framesWritten);
    }

    std::vector<std::uint32_t> started;
    std::uint32_t lastEncoded = 0;
    std::vector<QStringList> filesSeen;
    std::vector<std::pair<std::size_t, std::uint32_t>> ended;
    std::function<void(std::uint32_t)> onEncoded;

  private:
    QString folder_;
};

} // namespace

class SplitOrderTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { work_ = std::make_unique<QTemporaryDir>(); }

    // Each frame appears only once every frame after it is there, and the bytes are those of a plain split.
    void lastFrameFirstNamesFramesFromTheLastDown() {
        const QString source = work_->filePath("walk.gif");
        QVERIFY(writeFixtureGif(solidFramesGif(32, 24, 12), source));
        SplitSettings plain;
        plain.outputFolder = work_->filePath("plain").toStdString();
        plain.workerCount = 4;
        QVERIFY(BatchSplitter(plain, [](const SplitFailure&) {
                }).run({source.toStdString()}, [](const SplitProgress&) {}));

        SplitSettings settings = plain;
        settings.outputFolder = work_->filePath("window").toStdString();
        settings.order = WriteOrder::LastFrameFirst;
        const QString folder = work_->filePath("window/Split-walk.gif");
        RecordingObserver observer(folder);
        BatchSplitter splitter(
            settings, [](const SplitFailure&) {}, &observer);
        QVERIFY(splitter.run({source.toStdString()}, [](const SplitProgress&) {}));

        QCOMPARE(observer.started, std::vector<std::uint32_t>{12});
        QCOMPARE(observer.lastEncoded, 12u);
        QCOMPARE(observer.filesSeen.size(), std::size_t(12));
        for (std::size_t written = 1; written <= 12; ++written) {
            QStringList expected;
            for (std::size_t index = 12 - written; index < 12; ++index)
                expected << QString::number(index) + ".png";
            expected.sort();
            // Hidden files may remain while frames are named: only the named ones are compared.
            QStringList named = observer.filesSeen[written - 1].filter(QRegularExpression("^[0-9]+\\.png$"));
            QCOMPARE(named, expected);
        }
        QCOMPARE(entriesOf(folder), entriesOf(work_->filePath("plain/Split-walk.gif")));
        for (const QString& name : entriesOf(folder))
            QCOMPARE(bytesOf(folder + "/" + name), bytesOf(work_->filePath("plain/Split-walk.gif/") + name));
        QCOMPARE(observer.ended.size(), std::size_t(1));
        QCOMPARE(observer.ended[0].second, 12u);
    }

    // A stop once frames are encoded but before they are named leaves none of them, and no temporary file.
    void stopBeforeNamingLeavesNoFrame() {
        const QString source = work_->filePath("long.gif");
        QVERIFY(writeFixtureGif(solidFramesGif(64, 64, 200), source));
        SplitSettings settings;
        settings.outputFolder = work_->filePath("out").toStdString();
        settings.workerCount = 2;
        settings.order = WriteOrder::LastFrameFirst;
        RecordingObserver observer(work_->filePath("out/Split-long.gif"));
        BatchSplitter splitter(
            settings, [](const SplitFailure&) {}, &observer);
        observer.onEncoded = [&splitter](std::uint32_t encoded) {
            if (encoded == 3)
                splitter.stop();
        };
        const bool whole = splitter.run({source.toStdString()}, [](const SplitProgress&) {});
        QVERIFY(!whole);
        QVERIFY(observer.filesSeen.empty());
        // Not even the file's folder is made, and what was written under hidden names is gone.
        QVERIFY(!QFileInfo::exists(work_->filePath("out/Split-long.gif")));
        QCOMPARE(entriesOf(work_->filePath("out")), QStringList());
        QVERIFY(!splitter.outcomes()[0].failures.size());
        QCOMPARE(splitter.outcomes()[0].framesWritten, 0u);
    }

    // A window's "save every frame" writes into the folder chosen, numbering the files from 1.
    void framesGoStraightIntoTheFolderNumberedFromOne() {
        const QString source = work_->filePath("walk.gif");
        QVERIFY(writeFixtureGif(solidFramesGif(16, 16, 3), source));
        QVERIFY(QDir(work_->path()).mkdir("chosen"));
        SplitSettings settings;
        settings.outputFolder = work_->filePath("chosen").toStdString();
        settings.layout = FolderLayout::IntoOutputFolder;
        settings.names = settings.names.numberedFrom(1);
        BatchSplitter splitter(settings, [](const SplitFailure&) {});
        QVERIFY(splitter.run({source.toStdString()}, [](const SplitProgress&) {}));
        QCOMPARE(entriesOf(work_->filePath("chosen")), (QStringList{"1.png", "2.png", "3.png"}));
        QCOMPARE(QDir(work_->filePath("chosen")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    // Per file, in the order given: where its frames went, how many, and what fell short.
    void outcomesTellEachFile() {
        const QString good = work_->filePath("good.gif");
        QVERIFY(writeFixtureGif(solidFramesGif(8, 8, 4), good));
        const QString missing = work_->filePath("missing.gif");
        SplitSettings settings;
        settings.outputFolder = work_->filePath("out").toStdString();
        settings.workerCount = 3;
        RecordingObserver observer(work_->filePath("out/Split-good.gif"));
        BatchSplitter splitter(
            settings, [](const SplitFailure&) {}, &observer);
        QVERIFY(!splitter.run({missing.toStdString(), good.toStdString()}, [](const SplitProgress&) {}));
        const std::vector<FileOutcome>& outcomes = splitter.outcomes();
        QCOMPARE(outcomes.size(), std::size_t(2));
        QVERIFY(outcomes[0].reached);
        QCOMPARE(outcomes[0].failures.size(), std::size_t(1));
        QVERIFY(std::holds_alternative<SourceFailed>(outcomes[0].failures[0]));
        QCOMPARE(outcomes[0].framesWritten, 0u);
        QVERIFY(outcomes[1].reached);
        QVERIFY(outcomes[1].failures.empty());
        QCOMPARE(outcomes[1].framesWritten, 4u);
        QCOMPARE(outcomes[1].folder,
                 std::filesystem::path(work_->filePath("out/Split-good.gif").toStdString()));
        std::sort(observer.ended.begin(), observer.ended.end());
        QCOMPARE(observer.ended, (std::vector<std::pair<std::size_t, std::uint32_t>>{{0, 0}, {1, 4}}));
    }

  private:
    std::unique_ptr<QTemporaryDir> work_;
};

QTEST_GUILESS_MAIN(SplitOrderTest)
#include "tst_splitorder.moc"
