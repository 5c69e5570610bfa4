// Every input that once crashed, hung or broke a property of the engine under the fuzzer, and the fuzzer's
// own WebP and APNG seeds, replayed through the same workout the fuzzer runs. Inputs it found in the shared
// corpus cannot be kept in the project; the corpus is replayed whole where it is present, and those finds are
// rebuilt as small fixtures for where it is not.
#include "Corpus.h"
#include "EngineWorkout.h"
#include "GifFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace framesmith::testing;

namespace {

QByteArray fixtureBytes(const FixtureGif& gif) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fixture.gif"));
    QFile file(path);
    if (!writeFixtureGif(gif, path) || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Opaque white is all ones, which the palette finder once took for "no colour yet": the PNG got an empty
// palette that no decoder reads.
QByteArray opaqueWhiteFrame() {
    FixtureGif gif{8, 8, {0xffffff}, {}};
    FixtureFrame frame;
    frame.width = 8;
    frame.height = 8;
    frame.indices.assign(64, 0);
    gif.frames.push_back(frame);
    return fixtureBytes(gif);
}

} // namespace

class TestRegressions : public QObject {
    Q_OBJECT

  private slots:
    void replaysWithoutFault_data();
    void replaysWithoutFault();
    void sharedCorpusReplaysWithoutFault();
};

void TestRegressions::replaysWithoutFault_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("opaque white frame") << opaqueWhiteFrame();
    QFileInfoList inputs =
        QDir(QStringLiteral(FRAMESMITH_REGRESSIONS_DIR)).entryInfoList(QDir::Files, QDir::Name);
    inputs += QDir(QStringLiteral(FRAMESMITH_FUZZ_SEEDS_DIR))
                  .entryInfoList({"*.png", "*.webp"}, QDir::Files, QDir::Name);
    for (const QFileInfo& entry : inputs) {
        if (entry.suffix() == u"md")
            continue;
        QFile file(entry.filePath());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(entry.filePath()));
        QTest::newRow(qPrintable(entry.fileName())) << file.readAll();
    }
}

void TestRegressions::replaysWithoutFault() {
    QFETCH(QByteArray, input);
    QVERIFY(!input.isEmpty());
    QTemporaryDir scratch;
    const std::string broken = workOutEngine(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                             std::size_t(input.size()), scratch.path().toStdString());
    QVERIFY2(broken.empty(), broken.c_str());
}

// The fuzzer's seeds: every file of the shared corpus, GIF or not.
void TestRegressions::sharedCorpusReplaysWithoutFault() {
    FRAMESMITH_REQUIRE_CORPUS();
    QTemporaryDir scratch;
    QStringList faults;
    int replayed = 0;
    QDirIterator files(corpusPath(QString()), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray input = file.readAll();
        const std::string broken = workOutEngine(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                                 std::size_t(input.size()), scratch.path().toStdString());
        if (!broken.empty())
            faults << file.fileName() + QStringLiteral(": ") + QString::fromStdString(broken);
        ++replayed;
    }
    QVERIFY(replayed > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestRegressions)
#include "tst_regressions.moc"
