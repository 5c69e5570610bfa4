// The documents of --info --json, frames.json and sheet.json as a consumer reads them: valid UTF-8 JSON that
// an independent parser (Python's) reads as Qt does, with the keys and values the README lists, whatever
// bytes the file's name holds.
#include "MotionFixtures.h"
#include "UnitConst.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace framesmith::testing;

namespace {

struct RawOutcome {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// framesmith-split with options on every file in folder, the names given by the shell: QProcess passes its
// arguments as UTF-8 text, which cannot hold a name that is not UTF-8.
RawOutcome runOnFilesIn(const QString& folder, const QStringList& options) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{"-c", R"(exec "$0" "$@" -- *)", QStringLiteral(FRAMESMITH_SPLIT_BINARY)} +
                      options);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Reads the document back with Python's json, which refuses bytes that are not UTF-8; fails on a key given
// twice, an integer written with a point and a number not in its shortest form (0.1 must not read
// 0.10000000000000001); prints what it read for Qt to compare.
const char* const pythonReader = R"(
import json, sys
def unique(pairs):
    keys = [key for key, _ in pairs]
    assert len(keys) == len(set(keys)), keys
    return dict(pairs)
def shortest(token):
    number = float(token)
    assert token == repr(number) and not number.is_integer(), token
    return number
text = sys.stdin.buffer.read().decode('utf-8')
document = json.loads(text, object_pairs_hook=unique, parse_float=shortest)
print(json.dumps(document, sort_keys=True))
)";

std::optional<QJsonDocument> readByPython(const QByteArray& json) {
    QProcess python;
    python.start(QStringLiteral("python3"), {"-c", pythonReader});
    python.write(json);
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("python3: %s", python.readAllStandardError().constData());
        return std::nullopt;
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The document, when it is valid UTF-8 JSON that Qt and Python read alike.
std::optional<QJsonObject> parsedByBoth(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || !isUtf8(json)) {
        qWarning("not a UTF-8 JSON object (%s): %s", qPrintable(error.errorString()), json.constData());
        return std::nullopt;
    }
    const std::optional<QJsonDocument> python = readByPython(json);
    if (python != document)
        return std::nullopt;
    return document.object();
}

QSet<QString> keysOf(const QJsonObject& object) {
    const QStringList keys = object.keys();
    return {keys.begin(), keys.end()};
}

QByteArray contentsOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(file), {}));
}

// The one Split- folder that a split of one file made in folder, by its bytes.
std::filesystem::path onlyFolderIn(const QString& folder) {
    const std::filesystem::directory_iterator entries(folder.toStdString());
    return entries == std::filesystem::directory_iterator() ? std::filesystem::path() : entries->path();
}

// What the document of each fixture must hold: the README's keys, the canvas, and each frame's stored delay
// as a fraction; the frames follow one another from 0 s.
struct Expected {
    int width;
    int height;
    int frameCount;
    int delayNumerator;
    int delayDenominator;
    QString codec; // empty for an animated image, which has no codec or frame rate
    double frameRate;
};

void compareFrames(const QJsonArray& frames, const Expected& expected) {
    const QSet<QString> frameKeys{"index",
                                  "left",
                                  "top",
                                  "width",
                                  "height",
                                  "delay",
                                  "delay_seconds",
                                  "played_delay_seconds",
                                  "played_start_seconds",
                                  "disposal",
                                  "blend"};
    const double delay = double(expected.delayNumerator) / expected.delayDenominator;
    QCOMPARE(frames.size(), expected.frameCount);
    for (int k = 0; k < frames.size(); ++k) {
        const QJsonObject frame = frames[k].toObject();
        QCOMPARE(keysOf(frame), frameKeys);
        QCOMPARE(frame["index"].toInt(-1), k);
        QCOMPARE(frame["delay"].toObject(), (QJsonObject{{"numerator", expected.delayNumerator},
                                                         {"denominator", expected.delayDenominator}}));
        QVERIFY(frame["delay_seconds"].toDouble() == delay);
        QVERIFY(frame["played_delay_seconds"].toDouble() == delay);
        // To the microsecond, as an exact sum would be: 0.3, not 0.30000000000000004.
        QVERIFY2(frame["played_start_seconds"].toDouble() == std::round(k * delay * 1e6) / 1e6,
                 qPrintable(QString::number(frame["played_start_seconds"].toDouble(), 'g', 17)));
        QVERIFY(frame["width"].toInt() > 0 && frame["height"].toInt() > 0);
        QVERIFY(frame["left"].isDouble() && frame["top"].isDouble());
        QVERIFY(QStringList({"keep", "clear", "restore_previous"}).contains(frame["disposal"].toString()));
        QVERIFY(QStringList({"over", "source"}).contains(frame["blend"].toString()));
    }
}

void compareFile(const QJsonObject& file, const QString& source, const Expected& expected,
                 const QSet<QString>& moreKeys) {
    QSet<QString> keys{"source", "width",   "height",         "frame_count", "loop",
                       "damage", "seconds", "played_seconds", "frames"};
    if (!expected.codec.isEmpty())
        keys += {"codec", "frame_rate"};
    QCOMPARE(keysOf(file), keys + moreKeys);
    QCOMPARE(file["source"].toString(), source);
    QCOMPARE(file["width"].toInt(), expected.width);
    QCOMPARE(file["height"].toInt(), expected.height);
    QCOMPARE(file["frame_count"].toInt(), expected.frameCount);
    QVERIFY(file["damage"].isNull());
    const double seconds = expected.frameCount * double(expected.delayNumerator) / expected.delayDenominator;
    QVERIFY(file["seconds"].toDouble() == seconds);
    QVERIFY(file["played_seconds"].toDouble() == seconds);
    // ffmpeg's GIF muxer loops forever; a video plays once and has no loop field.
    const QJsonObject loop = expected.codec.isEmpty()
                                 ? QJsonObject{{"stored", 0}, {"plays", 0}}
                                 : QJsonObject{{"stored", QJsonValue::Null}, {"plays", 1}};
    QCOMPARE(file["loop"].toObject(), loop);
    if (!expected.codec.isEmpty()) {
        QCOMPARE(file["codec"].toString(), expected.codec);
        QVERIFY(file["frame_rate"].toDouble() == expected.frameRate);
    }
    compareFrames(file["frames"].toArray(), expected);
}

} // namespace

class TimingJsonTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        for (const char* program : {"ffmpeg", "python3"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                QSKIP("ffmpeg or python3 missing (scripts/setup.sh installs them)");
        QVERIFY(fixtures_.isValid());
        gif_ = fixtures_.filePath("walk.gif");
        QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                              "testsrc=size=32x24:rate=10:duration=0.5", gif_}),
                 0);
        video_ = writeMotionFixture(MotionFixture::H264Mp4, fixtures_.path());
        QVERIFY(!video_.isEmpty());
    }

    void init() {
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
        QVERIFY(QDir(work_->path()).mkdir("in"));
    }

    // QTemporaryDir reads names as UTF-8 and leaves behind those that are not.
    void cleanup() { std::filesystem::remove_all(work_->path().toStdString()); }

    // Each name shows in the documents as the messages show it: a byte that is not UTF-8 and a control
    // character as \xHH (or \n, \t), quotes and backslashes as they are, UTF-8 text untouched.
    void documentsHoldTheReadmesKeys_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("shown");
        QTest::newRow("GIF") << QByteArray("walk.gif") << false << "walk.gif";
        QTest::newRow("video") << QByteArray("clip.mp4") << true << "clip.mp4";
        QTest::newRow("GIF named with a byte that is not UTF-8")
            << QByteArray("bad\xff.gif") << false << "bad\\xff.gif";
        QTest::newRow("video named in Latin-1") << QByteArray("clip\xe9.mp4") << true << "clip\\xe9.mp4";
        QTest::newRow("quotes, backslashes and control characters")
            << QByteArray("q\"u\\o\tte\n\x1b[31m.gif") << false << "q\"u\\o\\tte\\n\\x1b[31m.gif";
        QTest::newRow("UTF-8 name") << QByteArray("caf\xc3\xa9 \xe2\x80\x9c.gif") << false
                                    << QString::fromUtf8("caf\xc3\xa9 \xe2\x80\x9c.gif");
    }

    void documentsHoldTheReadmesKeys() {
        QFETCH(QByteArray, name);
        QFETCH(bool, video);
        QFETCH(QString, shown);
        const QString in = work_->filePath("in");
        std::filesystem::copy_file((video ? video_ : gif_).toStdString(),
                                   std::filesystem::path(in.toStdString()) / name.toStdString());
        const Expected expected =
            video ? Expected{64, 48, 10, 1, 25, "h264", 25} : Expected{32, 24, 5, 10, 100, {}, 0};

        const RawOutcome info = runOnFilesIn(in, {"--info", "--json"});
        QCOMPARE(info.exitCode, 0);
        const std::optional<QJsonObject> described = parsedByBoth(info.standardOutput);
        QVERIFY(described);
        QCOMPARE(keysOf(*described), (QSet<QString>{"program", "version", "files"}));
        QCOMPARE((*described)["program"].toString(), QStringLiteral("framesmith-split"));
        QCOMPARE((*described)["version"].toString(), QString(framesmith::UnitConst::kVersion));
        QCOMPARE((*described)["files"].toArray().size(), 1);
        compareFile((*described)["files"][0].toObject(), shown, expected, {});
        if (QTest::currentTestFailed())
            return;

        // The lines of --info name the file as the document does.
        const RawOutcome text = runOnFilesIn(in, {"--info"});
        QCOMPARE(text.exitCode, 0);
        QVERIFY(isUtf8(text.standardOutput));
        for (const QString& line : QString::fromUtf8(text.standardOutput).split('\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(shown + ": "), qPrintable(line));

        const RawOutcome split = runOnFilesIn(in, {"-q", "--timing", "-o", work_->path() + "/out"});
        QCOMPARE(split.exitCode, 0);
        const std::optional<QJsonObject> timing =
            parsedByBoth(contentsOf(onlyFolderIn(work_->filePath("out")) / "frames.json"));
        QVERIFY(timing);
        QCOMPARE((*timing)["program"].toString(), QStringLiteral("framesmith-split"));
        QCOMPARE((*timing)["version"], (*described)["version"]);
        const QJsonObject file = (*timing)["files"][0].toObject();
        compareFile(file, shown, expected, {"written"});
        if (QTest::currentTestFailed())
            return;
        const QJsonArray written = file["written"].toArray();
        QCOMPARE(written.size(), expected.frameCount);
        for (int k = 0; k < written.size(); ++k) {
            const QJsonObject entry = written[k].toObject();
            QCOMPARE(keysOf(entry),
                     (QSet<QString>{"file", "frames", "seconds", "played_seconds", "played_start_seconds"}));
            QCOMPARE(entry["file"].toString(), QStringLiteral("%1.png").arg(k));
            QCOMPARE(entry["frames"].toArray(), QJsonArray{k});
            QCOMPARE(entry["seconds"], file["frames"][k]["delay_seconds"]);
            QCOMPARE(entry["played_seconds"], file["frames"][k]["played_delay_seconds"]);
            QCOMPARE(entry["played_start_seconds"], file["frames"][k]["played_start_seconds"]);
        }
    }

    // A frame named after its file in a sheet carries the name as frames.json does, and two names that differ
    // only in bytes that are not UTF-8 stay apart.
    void sheetNamesFramesAsTimingDoes() {
        const QString in = work_->filePath("in");
        for (const char* name : {"bad\xff.gif", "bad\xfe.gif"})
            std::filesystem::copy_file(gif_.toStdString(), std::filesystem::path(in.toStdString()) / name);
        const RawOutcome split = runOnFilesIn(
            in, {"-q", "--sheet", "--timing", "--name", "{name}-{n}.png", "-o", work_->path() + "/out"});
        QCOMPARE(split.exitCode, 0);
        QStringList names;
        for (const auto& folder : std::filesystem::directory_iterator(work_->filePath("out").toStdString())) {
            const std::optional<QJsonObject> sheet = parsedByBoth(contentsOf(folder.path() / "sheet.json"));
            const std::optional<QJsonObject> timing = parsedByBoth(contentsOf(folder.path() / "frames.json"));
            QVERIFY(sheet && timing);
            const QJsonArray frames = (*sheet)["frames"].toArray();
            const QJsonArray written = (*timing)["files"][0]["written"].toArray();
            QCOMPARE(frames.size(), written.size());
            for (int k = 0; k < frames.size(); ++k)
                QCOMPARE(frames[k]["filename"], written[k]["file"]);
            names << frames[0]["filename"].toString();
        }
        names.sort();
        QCOMPARE(names, (QStringList{"bad\\xfe-0.png", "bad\\xff-0.png"}));
    }

    // A file that cannot be read is listed by the name and the reason its message gives.
    void unreadFilesAreListedAsTheirMessagesSay() {
        const QString in = work_->filePath("in");
        for (const char* name : {"not\xff.gif", "not\x1b.gif"})
            std::ofstream(std::filesystem::path(in.toStdString()) / name) << "plain text";
        const RawOutcome info = runOnFilesIn(in, {"--info", "--json"});
        QCOMPARE(info.exitCode, 1);
        const std::optional<QJsonObject> document = parsedByBoth(info.standardOutput);
        QVERIFY(document);
        const QJsonArray files = (*document)["files"].toArray();
        QCOMPARE(files.size(), 2);
        QStringList told;
        for (const QJsonValue file : files) {
            QVERIFY(keysOf(file.toObject()) - QSet<QString>{"finding"} == (QSet<QString>{"source", "error"}));
            const QString finding = file["finding"].toString();
            told << "framesmith-split: " + file["source"].toString() + ": " + file["error"].toString() +
                        (finding.isEmpty() ? QString() : " (found: " + finding + ")");
        }
        QCOMPARE(told, QString::fromUtf8(info.standardError).split('\n', Qt::SkipEmptyParts));
        QStringList sources{files[0]["source"].toString(), files[1]["source"].toString()};
        sources.sort();
        QCOMPARE(sources, (QStringList{"not\\x1b.gif", "not\\xff.gif"}));
    }

  private:
    QTemporaryDir fixtures_;
    QString gif_;
    QString video_;
    std::unique_ptr<QTemporaryDir> work_;
};

QTEST_GUILESS_MAIN(TimingJsonTest)
#include "tst_timingjson.moc"
