// framesmith-split on animated AVIF and videos, run as a separate process: frames written as the engine
// gives them, --info's codec and frame rate, a file cut off, a file without a picture.
#include "CanvasComparison.h"
#include "FrameStream.h"
#include "MotionFixtures.h"
#include "SplitProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>


using namespace framesmith::imaging;
using namespace framesmith::testing;

// Lets the enum travel through QTest's data table, which stores values as QVariant. It has to
// stand at global scope, before the first addColumn that uses the type.
Q_DECLARE_METATYPE(MotionFixture)

namespace {

QJsonObject onlyFileOf(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object()["files"].toArray()[0].toObject();
}

} // namespace

// The tests make small motion files with external encoders, run framesmith-split on them and
// compare the result with known values or with the same file decoded in this process by
// FrameStream. Where an encoder isn't installed, the test is skipped and not failed.
class SplitMotionTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each data row too, so the fixture and the out folder of one row are gone when
    // the next one starts.
    void init() {
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
    }

    void writesTheEnginesFrames_data() {
        QTest::addColumn<MotionFixture>("kind");
        QTest::addColumn<QString>("frames"); // --frames, empty for all
        QTest::addColumn<QList<int>>("written");
        QTest::newRow("AVIF with alpha") << MotionFixture::AvifWithAlpha << "" << QList<int>{0, 1, 2, 3};
        QTest::newRow("H.264 MP4") << MotionFixture::H264Mp4 << ""
                                   << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("VP9 WebM with alpha")
            << MotionFixture::Vp9WebmWithAlpha << "" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        // Both ends of the range are included, and the files keep the source's frame numbers:
        // 2.png to 4.png, not 0.png to 2.png.
        QTest::newRow("H.264 MP4, frames 2 to 4") << MotionFixture::H264Mp4 << "2-4" << QList<int>{2, 3, 4};
    }

    void writesTheEnginesFrames() {
        QFETCH(MotionFixture, kind);
        QFETCH(QString, frames);
        QFETCH(QList<int>, written);
        // An empty path means that a tool is missing, so it must be checked before the path is
        // used.
        const QString path = fixture(kind);
        if (path.isEmpty())
            QSKIP("ffmpeg, avifenc or avifdec missing (scripts/setup.sh installs them)");
        QStringList arguments{"-q", "-o", "out", path};
        if (!frames.isEmpty())
            arguments << "--frames" << frames;
        const Outcome outcome = runSplit(arguments, work_->path());
        QCOMPARE(outcome.standardError, QString());
        QCOMPARE(outcome.exitCode, 0);
        const QDir folder(work_->filePath("out/Split-" + QFileInfo(path).fileName()));
        // The count rules out extra files, such as frames outside the --frames range; the loop
        // below then checks the expected ones by name.
        QCOMPARE(int(folder.entryList(QDir::Files).size()), written.size());
        // The reference is the engine's own decoding of the same file, so the expected pixels
        // don't depend on which encoder version made it.
        Result<FrameStream> stream = FrameStream::open(path.toStdString());
        QVERIFY(stream.ok());
        // k counts each frame the stream gives, also those not written, because the file names
        // follow the source's numbers. The stream is read to its end, where next() gives null. A
        // difference of 0 means that the PNGs must match the engine's pixels exactly.
        for (int k = 0; const Canvas* frame = stream->next(); ++k)
            if (written.contains(k))
                QVERIFY2(
                    largestDifference(*frame, QImage(folder.filePath(QStringLiteral("%1.png").arg(k)))) == 0,
                    qPrintable(QStringLiteral("frame %1").arg(k)));
    }

    // A video's and an AVIF's document gains its codec and frame rate; a GIF's keeps the keys it had.
    void infoNamesCodecAndFrameRate() {
        const QString video = fixture(MotionFixture::VariableRateMp4);
        const QString avif = fixture(MotionFixture::AvifSequence);
        if (video.isEmpty() || avif.isEmpty())
            QSKIP("ffmpeg, avifenc or avifdec missing (scripts/setup.sh installs them)");
        const Outcome json = runSplit({"--info", "--json", video}, work_->path());
        QCOMPARE(json.exitCode, 0);
        const QJsonObject file = onlyFileOf(json.standardOutput);
        QCOMPARE(file["codec"].toString(), QStringLiteral("h264"));
        // 5 frames over 0.92 s.
        QCOMPARE(file["frame_rate"].toDouble(), 5.434783);
        // Neither file has a stored loop count, so stored is null for both, but the default
        // differs: plays is 1 for the video and 0 for the AVIF sequence below.
        QCOMPARE(file["loop"].toObject(), (QJsonObject{{"stored", QJsonValue::Null}, {"plays", 1}}));
        QList<double> delays;
        for (const QJsonValue frame : file["frames"].toArray())
            delays << frame.toObject()["delay_seconds"].toDouble();
        // The delays differ from frame to frame, so a reader that assumed a constant rate would
        // fail here. They add up to the 0.92 s behind the frame rate: 5 / 0.92 = 5.434783, rounded
        // to six places.
        QCOMPARE(delays, (QList<double>{0.12, 0.24, 0.04, 0.48, 0.04}));
        const QJsonObject sequence =
            onlyFileOf(runSplit({"--info", "--json", avif}, work_->path()).standardOutput);
        QCOMPARE(sequence["codec"].toString(), QStringLiteral("av1"));
        QCOMPARE(sequence["frame_rate"].toDouble(), 10.0);
        QCOMPARE(sequence["loop"].toObject(), (QJsonObject{{"stored", QJsonValue::Null}, {"plays", 0}}));
        // The text form gives the same rate more briefly, 5.435 for 5.434783, and says in words
        // that no loop field was found.
        const Outcome text = runSplit({"--info", video}, work_->path());
        QVERIFY2(
            text.standardOutput.contains(", h264 at 5.435 frames per second, plays once (no loop field)\n"),
            qPrintable(text.standardOutput));
    }

    // Like a cut-off GIF: the frames before the cut are written, the line says where it ended, exit 1.
    void cutVideoFailsWithItsReason() {
        const QString path = fixture(MotionFixture::Vp9Webm);
        if (path.isEmpty())
            QSKIP("ffmpeg missing (scripts/setup.sh installs it)");
        QFile file(path);
        // ReadWrite matters: opening with WriteOnly alone would empty the file before resize could
        // cut the last 200 bytes off.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(file.size() - 200));
        // Closed before FrameStream and the separate process open the same file.
        file.close();
        Result<FrameStream> stream = FrameStream::open(path.toStdString());
        // Without damage there would be no message to build the expected line from below, so the
        // test stops here if the cut went unnoticed.
        QVERIFY(stream.ok() && stream->damage());
        const Outcome outcome = runSplit({"-q", "-o", "out", path}, work_->path());
        QCOMPARE(outcome.exitCode, 1);
        // Reason and frame count come from the engine and not from fixed text, as where the cut
        // falls depends on the encoded file. Path and reason go into one arg() call, so a percent
        // sign in the path can't be taken for the reason's place.
        QCOMPARE(outcome.standardError, QStringLiteral("framesmith-split: %1: %2; %3 frames written\n")
                                            .arg(path, QString::fromStdString(stream->damage()->message()))
                                            .arg(stream->frameCount()));
        // The number in the message must also be the number of files really there.
        QCOMPARE(QDir(work_->filePath("out/Split-vp9.webm")).entryList(QDir::Files).size(),
                 qsizetype(stream->frameCount()));
    }

    // Needs ffmpeg alone and makes its own file, so it checks for the tool itself and doesn't go
    // through fixture().
    void soundAloneIsNoVideo() {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg missing (scripts/setup.sh installs it)");
        const QString path = work_->filePath("tone.m4a");
        QProcess ffmpeg;
        // A generated tone of 0.2 s in an MP4 container: a well-formed file of a kind that often
        // holds video, but with an audio stream only.
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "aac",
                                "-f", "mp4", path});
        // A false result covers both a failed start and a run longer than 60 s; the exit code then
        // tells whether the encoding worked.
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        const Outcome outcome = runSplit({"--info", "--json", path}, work_->path());
        QCOMPARE(outcome.exitCode, 1);
        // With --json the failure is told inside the document: error holds the general verdict and
        // finding the particular cause.
        const QJsonObject file = onlyFileOf(outcome.standardOutput);
        QCOMPARE(file["error"].toString(), QStringLiteral("not a decodable image"));
        QCOMPARE(file["finding"].toString(), QStringLiteral("no video stream"));
    }

  private:
    // Looks for each encoder the kind needs before making anything, and returns an empty string if
    // one is missing. The file goes into the test's own folder and disappears with it, so the cut
    // made in one test can't reach another.
    QString fixture(MotionFixture kind) {
        for (const QString& encoder : encodersOf(kind))
            if (QStandardPaths::findExecutable(encoder).isEmpty())
                return {};
        return writeMotionFixture(kind, work_->path());
    }

    // Owns the folder that holds both the fixtures and the output, and deletes it when init()
    // replaces it.
    std::unique_ptr<QTemporaryDir> work_;
};

QTEST_GUILESS_MAIN(SplitMotionTest)
#include "tst_splitmotion.moc"
