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

class SplitMotionTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each data row too, so the fixture and the out folder of one row are gone when
    // the next one starts.
    void init() {
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
    }

    // Frames chosen after the first are reached by skipping the ones before, where the format allows: each
    // must still be the frame composing in order gives.
    void writesTheEnginesFrames_data() {
        QTest::addColumn<MotionFixture>("kind");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<int>>("written");
        QTest::newRow("AVIF with alpha")
            << MotionFixture::AvifWithAlpha << QStringList{} << QList<int>{0, 1, 2, 3};
        QTest::newRow("H.264 MP4") << MotionFixture::H264Mp4 << QStringList{}
                                   << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("VP9 WebM with alpha")
            << MotionFixture::Vp9WebmWithAlpha << QStringList{} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        // One file and eight workers: the decoder gets frame threads of its own, whose frames come out as
        // composing in order on one gives them.
        QTest::newRow("H.264 MP4 on frame threads")
            << MotionFixture::H264Mp4 << QStringList{"-j", "8"} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("VP9 WebM with alpha on frame threads")
            << MotionFixture::Vp9WebmWithAlpha << QStringList{"-j", "8"}
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("H.264 MP4, frames 2 to 4")
            << MotionFixture::H264Mp4 << QStringList{"--frames", "2-4"} << QList<int>{2, 3, 4};
        // 25 frames a second: frames 5 to 9 start at 0.2 s or later.
        QTest::newRow("H.264 MP4 from 0.2 s")
            << MotionFixture::H264Mp4 << QStringList{"--start", "0.2"} << QList<int>{5, 6, 7, 8, 9};
        QTest::newRow("H.264 MP4, 10 a second from 0.1 s to 0.3 s")
            << MotionFixture::H264Mp4 << QStringList{"--fps", "10", "--start", "0.1", "--end", "00:00.3"}
            << QList<int>{2, 5};
        QTest::newRow("VP9 WebM, 5 a second")
            << MotionFixture::Vp9Webm << QStringList{"--fps=5"} << QList<int>{0, 2, 4, 6};
        // Starts 0, 0.12, 0.36, 0.4 and 0.88 s: at 0.2 s frame 1 shows, at 0.4, 0.6 and 0.8 s frame 3.
        QTest::newRow("variable rate MP4, 5 a second")
            << MotionFixture::VariableRateMp4 << QStringList{"--fps", "5"} << QList<int>{0, 1, 3};
        QTest::newRow("AVIF with alpha, the last two")
            << MotionFixture::AvifWithAlpha << QStringList{"--frames", "2-"} << QList<int>{2, 3};
        QTest::newRow("AVIF sequence from 0.5 s")
            << MotionFixture::AvifSequence << QStringList{"--start", "0.5"} << QList<int>{5, 6, 7};
    }

    void writesTheEnginesFrames() {
        QFETCH(MotionFixture, kind);
        QFETCH(QStringList, options);
        QFETCH(QList<int>, written);
        const QString path = fixture(kind);
        if (path.isEmpty())
            QSKIP("ffmpeg, avifenc or avifdec missing (scripts/setup.sh installs them)");
        const Outcome outcome = runSplit(QStringList{"-q", "-o", "out", path} + options, work_->path());
        QCOMPARE(outcome.standardError, QString());
        QCOMPARE(outcome.exitCode, 0);
        const QDir folder(work_->filePath("out/Split-" + QFileInfo(path).fileName()));
        QStringList names;
        for (const int k : written)
            names << QStringLiteral("%1.png").arg(k);
        names.sort();
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name), names);
        Result<FrameStream> stream = FrameStream::open(path.toStdString());
        QVERIFY(stream.ok());
        for (int k = 0; const Canvas* frame = stream->next(); ++k)
            if (written.contains(k))
                QVERIFY2(
                    largestDifference(*frame, QImage(folder.filePath(QStringLiteral("%1.png").arg(k)))) == 0,
                    qPrintable(QStringLiteral("frame %1").arg(k)));
    }

    // Whole pictures are handed from the decoder to the encoders without a copy, each decoder drawing on the
    // storage of frames written before, which may come from another file of another size: every file of a
    // run must still be written as it decodes alone.
    void filesOfOtherSizesSplitTogether() {
        const QString avif = fixture(MotionFixture::AvifWithAlpha);
        const QString webm = fixture(MotionFixture::Vp9WebmWithAlpha);
        if (avif.isEmpty() || webm.isEmpty())
            QSKIP("ffmpeg, avifenc or avifdec missing (scripts/setup.sh installs them)");
        QStringList sources;
        for (const QString size : {"96x32", "32x80"}) {
            sources << work_->filePath(size + ".mp4");
            QProcess encode;
            encode.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc2=size=" + size + ":rate=25:duration=0.8", "-c:v", "libx264",
                                    "-pix_fmt", "yuv420p", sources.back()});
            QVERIFY(encode.waitForFinished(60000) && encode.exitCode() == 0);
        }
        sources.insert(1, avif);
        sources.insert(2, webm);
        const Outcome outcome = runSplit(QStringList{"-q", "-j", "3", "-o", "out"} + sources, work_->path());
        QCOMPARE(outcome.standardError, QString());
        QCOMPARE(outcome.exitCode, 0);
        for (const QString& source : sources) {
            const QDir folder(work_->filePath("out/Split-" + QFileInfo(source).fileName()));
            Result<FrameStream> stream = FrameStream::open(source.toStdString());
            QVERIFY(stream.ok());
            int frames = 0;
            for (; const Canvas* frame = stream->next(); ++frames)
                QVERIFY2(largestDifference(
                             *frame, QImage(folder.filePath(QStringLiteral("%1.png").arg(frames)))) == 0,
                         qPrintable(QStringLiteral("%1, frame %2").arg(folder.dirName()).arg(frames)));
            QCOMPARE(folder.entryList(QDir::Files).size(), frames);
        }
    }

    // A frame of a megabyte or more goes back to be drawn on again once its pixels are taken, before they are
    // compressed: every frame must still be written as it decodes, palette frames and truecolour ones alike,
    // however many are in flight at once.
    void bigFramesReusedWhileCompressedSplitAsDecoded() {
        if (fixture(MotionFixture::H264Mp4).isEmpty())
            QSKIP("ffmpeg missing (scripts/setup.sh installs it)");
        QStringList sources;
        for (const QString name : {"big.gif", "big.mp4"}) {
            sources << work_->filePath(name);
            QProcess encode;
            encode.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc2=size=640x480:rate=25:duration=0.8", sources.back()});
            QVERIFY(encode.waitForFinished(60000) && encode.exitCode() == 0);
        }
        for (const QString jobs : {"2", "8"}) {
            const Outcome outcome =
                runSplit(QStringList{"-q", "-j", jobs, "-o", "out" + jobs} + sources, work_->path());
            QCOMPARE(outcome.standardError, QString());
            QCOMPARE(outcome.exitCode, 0);
            for (const QString& source : sources) {
                const QDir folder(work_->filePath("out" + jobs + "/Split-" + QFileInfo(source).fileName()));
                Result<FrameStream> stream = FrameStream::open(source.toStdString());
                QVERIFY(stream.ok());
                int frames = 0;
                for (; const Canvas* frame = stream->next(); ++frames)
                    QVERIFY2(
                        largestDifference(*frame,
                                          QImage(folder.filePath(QStringLiteral("%1.png").arg(frames)))) == 0,
                        qPrintable(
                            QStringLiteral("%1, -j %2, frame %3").arg(folder.dirName(), jobs).arg(frames)));
                QCOMPARE(folder.entryList(QDir::Files).size(), frames);
            }
        }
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

    // A turned video's frames are as shown, and --info says how they are turned; an unturned one says
    // nothing.
    void infoTellsTheTurn() {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg missing (scripts/setup.sh installs it)");
        const QString plain = work_->filePath("plain.mp4");
        const QString turned = work_->filePath("turned.mp4");
        // ffmpeg 5.1 writes a display matrix for the rotate tag on a stream copy only.
        QProcess encode;
        encode.start("ffmpeg",
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x32:rate=10:duration=0.3",
                      "-c:v", "libx264", "-pix_fmt", "yuv420p", plain});
        QVERIFY(encode.waitForFinished(60000) && encode.exitCode() == 0);
        encode.start("ffmpeg", {"-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v:0",
                                "rotate=90", turned});
        QVERIFY(encode.waitForFinished(60000) && encode.exitCode() == 0);
        const QJsonObject file =
            onlyFileOf(runSplit({"--info", "--json", turned}, work_->path()).standardOutput);
        QCOMPARE(file["width"].toInt(), 32);
        QCOMPARE(file["height"].toInt(), 64);
        QCOMPARE(file["orientation"].toObject(),
                 (QJsonObject{{"clockwise_degrees", 270}, {"mirrored", false}}));
        const Outcome text = runSplit({"--info", turned}, work_->path());
        QVERIFY2(text.standardOutput.contains(
                     ", 32x64, 0.3 s, h264 at 10 frames per second, rotation: rotated 90° "
                     "anticlockwise, plays once"),
                 qPrintable(text.standardOutput));
        const Outcome unturned = runSplit({"--info", "--json", plain}, work_->path());
        QVERIFY(!onlyFileOf(unturned.standardOutput).contains("orientation"));
        QVERIFY(!runSplit({"--info", plain}, work_->path()).standardOutput.contains("rotation"));
    }

    // A video is read from its file as it is decoded, so a file far larger than the budget (here 2.3 MB,
    // mostly sound) splits within it: only its pictures are counted.
    void videoLargerThanTheBudgetSplits() {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg missing (scripts/setup.sh installs it)");
        const QString path = work_->filePath("loud.mov");
        QProcess encode;
        encode.start("ffmpeg", {"-v",
                                "error",
                                "-y",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=64x48:rate=10:duration=1",
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=duration=12:sample_rate=48000",
                                "-ac",
                                "2",
                                "-c:v",
                                "libx264",
                                "-pix_fmt",
                                "yuv420p",
                                "-c:a",
                                "pcm_s16le",
                                path});
        QVERIFY(encode.waitForFinished(60000) && encode.exitCode() == 0);
        QVERIFY(QFileInfo(path).size() > 2 * (1 << 20));
        const Outcome outcome = runSplit({"-q", "--memory", "1M", "-o", "out", path}, work_->path());
        QCOMPARE(outcome.standardError, QString());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(QDir(work_->filePath("out/Split-loud.mov")).entryList(QDir::Files).size(), 10);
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

    // A stream whose pictures grow past the budget partway (its sample entry tells the small size): the
    // frames before the growth are written, the line says where it went bad, exit 1, never squeezed frames.
    void pictureGrowingPastTheBudgetIsDamage() {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg missing (scripts/setup.sh installs it)");
        const QString small = work_->filePath("small.264");
        const QString large = work_->filePath("large.264");
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "6", "-c:v",
                        "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264", small}));
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x480:rate=10", "-frames:v", "2", "-c:v",
                        "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264", large}));
        QFile joined(work_->filePath("joined.264"));
        QVERIFY(joined.open(QIODevice::WriteOnly));
        for (const QString& part : {small, large}) {
            QFile file(part);
            QVERIFY(file.open(QIODevice::ReadOnly));
            joined.write(file.readAll());
        }
        joined.close();
        const QString path = work_->filePath("grows.mp4");
        QVERIFY(ffmpeg({"-r", "10", "-i", joined.fileName(), "-c", "copy", path}));
        QVERIFY(declareSize(path, 64, 48));
        const Outcome outcome = runSplit({"-q", "--memory", "1M", "-o", "out", path}, work_->path());
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.standardError,
                 QStringLiteral("framesmith-split: %1: bad data in frame 7; 8 frames written\n").arg(path));
        const QImage first(work_->filePath("out/Split-grows.mp4/0.png"));
        QCOMPARE(first.size(), QSize(64, 48));
    }

    void soundAloneIsNoVideo() {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg missing (scripts/setup.sh installs it)");
        const QString path = work_->filePath("tone.m4a");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "aac",
                                "-f", "mp4", path});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        const Outcome outcome = runSplit({"--info", "--json", path}, work_->path());
        QCOMPARE(outcome.exitCode, 1);
        const QJsonObject file = onlyFileOf(outcome.standardOutput);
        const QString reason = QStringLiteral("not a decodable image (no video stream)");
        QCOMPARE(file["error"].toString(), reason);
        // A split tells the same reason.
        const Outcome split = runSplit({"-o", "out", path}, work_->path());
        QCOMPARE(split.exitCode, 1);
        QCOMPARE(split.standardError, QStringLiteral("framesmith-split: %1: %2\n").arg(path, reason));
    }

  private:
    static bool ffmpeg(const QStringList& arguments) {
        QProcess process;
        process.start("ffmpeg", QStringList{"-v", "error", "-y"} + arguments);
        return process.waitForFinished(60000) && process.exitCode() == 0;
    }

    // Writes width x height into an MP4's avc1 sample entry and its track header, as a file that tells one
    // size and holds another does.
    static bool declareSize(const QString& path, int width, int height) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return false;
        QByteArray bytes = file.readAll();
        const qsizetype entry = bytes.indexOf("avc1", bytes.indexOf("stsd"));
        const qsizetype header = bytes.indexOf("tkhd");
        if (entry < 0 || header < 0)
            return false;
        // The entry's size follows its type, six reserved bytes, its data reference and 16 bytes of
        // predefined and reserved fields; the header's, as 16.16 numbers, its matrix.
        const auto put = [&bytes](qsizetype at, std::uint32_t value, int size) {
            for (int k = 0; k < size; ++k)
                bytes[at + k] = char(value >> (8 * (size - 1 - k)));
        };
        put(entry + 4 + 6 + 2 + 16, std::uint32_t(width), 2);
        put(entry + 4 + 6 + 2 + 16 + 2, std::uint32_t(height), 2);
        put(header + 44 + 36, std::uint32_t(width) << 16, 4);
        put(header + 44 + 40, std::uint32_t(height) << 16, 4);
        return file.seek(0) && file.write(bytes) == bytes.size();
    }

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
