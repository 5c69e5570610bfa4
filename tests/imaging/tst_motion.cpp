// Animated AVIF and short videos: frames, counts and delays of files the packaged encoders write, against
// the frames the formats' own decoders (avifdec, ffmpeg -pix_fmt rgba) give; files cut off; limits.
#include "AnimationDecoder.h"
#include "FrameChecks.h"
#include "FrameStream.h"
#include "Image.h"
#include "MotionFixtures.h"
#include "RandomAccessFrames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace framesmith::imaging;
using namespace framesmith::testing;

Q_DECLARE_METATYPE(MotionFixture)

namespace {

// The frames ffmpeg shows of the video at path, as RGBA PNGs in folder, in order.
QStringList ffmpegFrames(const QString& path, const QString& folder) {
    const QString stem = QFileInfo(path).completeBaseName();
    const QString named = QDir(folder).filePath(stem + QStringLiteral("-ffmpeg-%d.png"));
    QStringList frames;
    if (!runEncoder(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", path, "-fps_mode", "passthrough",
                                               "-pix_fmt", "rgba", "-start_number", "0", named}))
        return frames;
    for (int k = 0;; ++k) {
        const QString frame = QString(named).replace(QStringLiteral("%d"), QString::number(k));
        if (!QFile::exists(frame))
            return frames;
        frames << frame;
    }
}

// Runs ffmpeg quietly, overwriting its output.
bool ffmpeg(const QStringList& arguments) {
    return runEncoder(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
}

QList<int> delaysInMilliseconds(const FrameStream& stream) {
    QList<int> delays;
    for (std::uint32_t k = 0; k < stream.frameCount(); ++k)
        delays << qRound(stream.frameInfo(k).delaySeconds() * 1000);
    return delays;
}

} // namespace

class TestMotion : public QObject {
    Q_OBJECT

  private slots:
    void framesMatchTheirDecoders_data();
    void framesMatchTheirDecoders();
    void cutFilesKeepWhatArrived_data();
    void cutFilesKeepWhatArrived();
    void blocksPastTheirClusterAreDamage();
    void spoiltBlocksAreDamage();
    void trimsShowWhatTheyKeep_data();
    void trimsShowWhatTheyKeep();
    void containersLeavingTheSizeToTheStream_data();
    void containersLeavingTheSizeToTheStream();
    void refusedWithAReason_data();
    void refusedWithAReason();
    void limitsHold_data();
    void limitsHold();
    void decodersPastTheBudgetAreRefused_data();
    void decodersPastTheBudgetAreRefused();
    void picturesPastTheBudgetEndTheFrames_data();
    void picturesPastTheBudgetEndTheFrames();
    void videosReadTheirFileAsTheyGo_data();
    void videosReadTheirFileAsTheyGo();
    void jumpsForwardGiveTheFramesInOrder_data();
    void jumpsForwardGiveTheFramesInOrder();
    void goingBackDecodesFromKeyframes_data();
    void goingBackDecodesFromKeyframes();

  private:
    // The fixture in folder_, written once; skips the test when its encoders are missing.
    QString fixture(MotionFixture kind);

    QTemporaryDir folder_;
};

QString TestMotion::fixture(MotionFixture kind) {
    for (const QString& encoder : encodersOf(kind))
        if (QStandardPaths::findExecutable(encoder).isEmpty())
            return {};
    return writeMotionFixture(kind, folder_.path());
}

#define REQUIRE_FIXTURE(path, kind)                                                                          \
    const QString path = fixture(kind);                                                                      \
    if (path.isEmpty())                                                                                      \
        QSKIP(qPrintable(encodersOf(kind).join(u' ') + " not installed or failing (scripts/setup.sh)"));

void TestMotion::framesMatchTheirDecoders_data() {
    QTest::addColumn<MotionFixture>("kind");
    QTest::addColumn<QList<int>>("delays"); // milliseconds, one a frame
    QTest::addColumn<int>("tolerance");     // largest channel difference from the reference decoder
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("transparent"); // some pixel is not opaque
    const QList<int> tenPerSecond(8, 100);
    // libavif converts for avifdec and for us: the same code, so the same bytes.
    QTest::newRow("AVIF sequence") << MotionFixture::AvifSequence << tenPerSecond << 0 << "av1" << false;
    QTest::newRow("AVIF with alpha") << MotionFixture::AvifWithAlpha << QList<int>{100, 200, 100, 300} << 0
                                     << "av1" << true;
    // libswscale converts for ffmpeg and for us, with the matrix, range and flags its scale filter uses.
    QTest::newRow("H.264 MP4 with B-frames")
        << MotionFixture::H264Mp4 << QList<int>(10, 40) << 0 << "h264" << false;
    QTest::newRow("VP9 WebM") << MotionFixture::Vp9Webm << tenPerSecond << 0 << "vp9" << false;
    QTest::newRow("VP9 WebM with alpha")
        << MotionFixture::Vp9WebmWithAlpha << tenPerSecond << 0 << "vp9" << true;
    // The last frame lasts as long as its packet: ffmpeg stores one frame interval of the concat list's rate.
    QTest::newRow("variable-rate MP4")
        << MotionFixture::VariableRateMp4 << QList<int>{120, 240, 40, 480, 40} << 0 << "h264" << false;
    QTest::newRow("H.265 MOV") << MotionFixture::HevcMov << tenPerSecond << 0 << "hevc" << false;
    QTest::newRow("AV1 MP4") << MotionFixture::Av1Mp4 << tenPerSecond << 0 << "av1" << false;
    QTest::newRow("VP8 Matroska with alpha")
        << MotionFixture::Vp8MkvWithAlpha << tenPerSecond << 0 << "vp8" << true;
}

void TestMotion::framesMatchTheirDecoders() {
    QFETCH(MotionFixture, kind);
    QFETCH(QList<int>, delays);
    QFETCH(int, tolerance);
    QFETCH(QString, codec);
    QFETCH(bool, transparent);
    REQUIRE_FIXTURE(path, kind);
    const QStringList references = referenceFrames(kind, path, folder_.path());
    QCOMPARE(references.size(), delays.size());
    Result<FrameStream> stream = FrameStream::open(path.toStdString());
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().finding.c_str());
    QCOMPARE(stream->width(), 64);
    QCOMPARE(stream->height(), 48);
    QVERIFY(!stream->damage());
    QCOMPARE(delaysInMilliseconds(*stream), delays);
    QVERIFY(stream->streamFacts());
    QCOMPARE(QString::fromStdString(stream->streamFacts()->codec), codec);
    const std::vector<Canvas> streamed = streamedFrames(*stream);
    QCOMPARE(int(streamed.size()), delays.size());
    bool seenTransparency = false;
    for (int k = 0; k < references.size(); ++k) {
        const QImage reference(references[k]);
        QVERIFY2(largestDifference(streamed[k], reference) <= tolerance,
                 qPrintable(QStringLiteral("frame %1 differs by %2")
                                .arg(k)
                                .arg(largestDifference(streamed[k], reference))));
        for (std::size_t alpha = 3; alpha < streamed[k].rgba.size(); alpha += 4)
            seenTransparency |= streamed[k].rgba[alpha] != 255;
    }
    QCOMPARE(seenTransparency, transparent);
    // Last frame first: every step back starts again from a keyframe.
    QVERIFY(randomAccessGivesStreamedFrames(path, streamed));
}

void TestMotion::cutFilesKeepWhatArrived_data() {
    QTest::addColumn<MotionFixture>("kind");
    QTest::addColumn<int>("cutAt"); // bytes kept; negative: bytes cut off the end
    QTest::addColumn<bool>("refused");
    // The first keyframe takes about half of these small files; the frames after it are small.
    QTest::newRow("WebM cut in a late frame") << MotionFixture::Vp9Webm << -200 << false;
    QTest::newRow("WebM cut in its first frame") << MotionFixture::Vp9Webm << 1000 << true;
    QTest::newRow("MP4 cut in a late frame, index first") << MotionFixture::H264Mp4 << -40 << false;
    // ffmpeg writes the index (moov) after the media data unless asked for +faststart: a cut loses it.
    QTest::newRow("MP4 cut in its index at the end") << MotionFixture::VariableRateMp4 << -300 << true;
    QTest::newRow("AVIF cut in a late frame") << MotionFixture::AvifSequence << -40 << false;
}

// The frames before the cut come out as the whole file gives them; the frame the file breaks off in is
// named, and frames stop there.
void TestMotion::cutFilesKeepWhatArrived() {
    QFETCH(MotionFixture, kind);
    QFETCH(int, cutAt);
    QFETCH(bool, refused);
    REQUIRE_FIXTURE(path, kind);
    const QByteArray whole = readAll(path);
    Result<FrameStream> wholeStream = FrameStream::open(path.toStdString());
    QVERIFY(wholeStream.ok());
    const std::vector<Canvas> wholeFrames = streamedFrames(*wholeStream);
    Result<FrameStream> stream =
        FrameStream::openBytes(bytesOf(whole.left(cutAt >= 0 ? cutAt : whole.size() + cutAt)));
    if (refused) {
        QVERIFY(!stream.ok());
        QCOMPARE(stream.failure().error, ImagingError::NotDecodable);
        return;
    }
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().finding.c_str());
    const std::uint32_t count = stream->frameCount();
    QVERIFY2(count > 0 && count < wholeFrames.size(), qPrintable(QString::number(count)));
    QVERIFY(stream->damage());
    QCOMPARE(stream->damage()->message(), "data ends in frame " + std::to_string(count + 1));
    const std::vector<Canvas> frames = streamedFrames(*stream);
    QCOMPARE(frames.size(), std::size_t(count));
    for (std::uint32_t k = 0; k < count; ++k)
        QVERIFY2(frames[k].rgba == wholeFrames[k].rgba, qPrintable(QStringLiteral("frame %1").arg(k)));
}

// A WebM whose second Cluster says it ends 10 bytes before its last block does: FFmpeg's demuxer drops that
// block without a word and goes on at the next Cluster. The frames before it are kept, and it is damage.
void TestMotion::blocksPastTheirClusterAreDamage() {
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    const QString whole = folder_.filePath(QStringLiteral("clusters.webm"));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2", "-c:v", "libvpx-vp9", "-g",
                    "5", "-cluster_time_limit", "300", whole}));
    QByteArray bytes = readAll(whole);
    const QByteArray clusterId("\x1f\x43\xb6\x75", 4);
    const qsizetype cluster = bytes.indexOf(clusterId, bytes.indexOf(clusterId) + 4);
    QVERIFY(cluster > 0);
    // The Cluster's size, an EBML variable-length integer: its length is in the leading zeros of its first
    // byte.
    const qsizetype sizeAt = cluster + 4;
    int length = 1;
    while (!(std::uint8_t(bytes[sizeAt]) & (0x80 >> (length - 1))))
        ++length;
    std::uint64_t size = std::uint8_t(bytes[sizeAt]) & (0xff >> length);
    for (int k = 1; k < length; ++k)
        size = size << 8 | std::uint8_t(bytes[sizeAt + k]);
    size -= 10;
    for (int k = length; k-- > 0; size >>= 8)
        bytes[sizeAt + k] = char(size & 0xff);
    bytes[sizeAt] = char(std::uint8_t(bytes[sizeAt]) | (0x80 >> (length - 1)));
    const QString path = folder_.filePath(QStringLiteral("block-past-cluster.webm"));
    QFile patched(path);
    QVERIFY(patched.open(QIODevice::WriteOnly) && patched.write(bytes) == bytes.size());
    patched.close();
    const QStringList references = ffmpegFrames(whole, folder_.path());
    QCOMPARE(references.size(), 20);
    QCOMPARE(ffmpegFrames(path, folder_.path()).size(), 19);
    Result<FrameStream> stream = FrameStream::open(path.toStdString());
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().message().c_str());
    const std::uint32_t kept = stream->frameCount();
    QVERIFY2(kept > 0 && kept < 19, qPrintable(QString::number(kept)));
    QVERIFY(stream->damage());
    QCOMPARE(stream->damage()->message(), "bad data in frame " + std::to_string(kept + 1));
    const std::vector<Canvas> frames = streamedFrames(*stream);
    for (std::uint32_t k = 0; k < kept; ++k)
        QVERIFY2(largestDifference(frames[k], QImage(references[int(k)])) == 0,
                 qPrintable(QStringLiteral("frame %1").arg(k)));
}

// A block overwritten in a WebM's middle: FFmpeg's demuxer tells the fault only in its log ("Unknown-sized
// element inside parent with finite size") and ends there. The frames before it are those of the whole file,
// and the file is damaged there, not whole.
void TestMotion::spoiltBlocksAreDamage() {
    FRAMESMITH_REQUIRE_ENCODER("ffprobe");
    const QString whole = folder_.filePath(QStringLiteral("spoilt-source.webm"));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2", "-c:v", "libvpx-vp9", "-g",
                    "10", whole}));
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v", "-show_entries",
                                            "packet=pos,size", "-of", "csv=p=0", whole});
    QVERIFY(probe.waitForFinished(60000) && probe.exitCode() == 0);
    const QList<QByteArray> packets = probe.readAllStandardOutput().split('\n');
    QVERIFY(packets.size() > 5);
    // ffprobe gives each packet's size, then where it is.
    const QList<QByteArray> fifth = packets[4].split(',');
    const qsizetype size = fifth[0].toLongLong();
    const qsizetype position = fifth[1].toLongLong();
    QByteArray bytes = readAll(whole);
    QVERIFY(size > 0 && position > 0 && position + size < bytes.size());
    for (qsizetype k = position; k < position + size; ++k)
        bytes[k] = char(0xff);
    Result<FrameStream> wholeStream = FrameStream::open(whole.toStdString());
    QVERIFY(wholeStream);
    const std::vector<Canvas> wholeFrames = streamedFrames(*wholeStream);
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(bytes));
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().message().c_str());
    const std::vector<Canvas> frames = streamedFrames(*stream);
    QVERIFY(stream->damage());
    QCOMPARE(stream->damage()->cause, Damage::Cause::BadData);
    QVERIFY(frames.size() < wholeFrames.size());
    for (std::size_t k = 0; k < frames.size() && k + 1 < stream->damage()->frameNumber; ++k)
        QVERIFY2(frames[k].rgba == wholeFrames[k].rgba, qPrintable(QStringLiteral("frame %1").arg(k)));
}

void TestMotion::trimsShowWhatTheyKeep_data() {
    QTest::addColumn<QStringList>("encoding");
    QTest::addColumn<QString>("trimmed"); // the file name of the trim, its extension its container
    const QStringList h264{"-c:v", "libx264", "-g", "25"};
    // libx265's open GOPs: the pictures led by each random access point refer to the GOP before it.
    const QStringList openGop{"-c:v",         "libx265",
                              "-x265-params", "log-level=none:open-gop=1:keyint=25:min-keyint=25:bframes=4",
                              "-tag:v",       "hvc1"};
    // An MP4's edit list marks the samples before the cut to be decoded but not shown.
    QTest::newRow("H.264 MP4") << h264 << "h264-trim.mp4";
    QTest::newRow("H.265 open GOP, MP4") << openGop << "hevc-trim.mp4";
    // Matroska has no edit list: the leading pictures come without a time, and the decoder drops them.
    QTest::newRow("H.265 open GOP, Matroska") << openGop << "hevc-trim.mkv";
}

// A copy trimmed at a time between keyframes starts at the keyframe before it: the frames between the
// keyframe and the cut are decoded but not shown, and are neither frames nor damage.
void TestMotion::trimsShowWhatTheyKeep() {
    QFETCH(QStringList, encoding);
    QFETCH(QString, trimmed);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    const QString whole = folder_.filePath(trimmed + QStringLiteral("-whole.mp4"));
    const QString path = folder_.filePath(trimmed);
    QVERIFY(ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=3"} + encoding +
                   QStringList{"-pix_fmt", "yuv420p", whole}));
    QVERIFY(ffmpeg({"-ss", "1.3", "-i", whole, "-c", "copy", path}));
    const QStringList references = ffmpegFrames(path, folder_.path());
    QVERIFY(references.size() > 30 && references.size() < 75);
    Result<FrameStream> stream = FrameStream::open(path.toStdString());
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().message().c_str());
    QVERIFY2(!stream->damage(), stream->damage() ? stream->damage()->message().c_str() : "");
    const std::vector<Canvas> streamed = streamedFrames(*stream);
    QCOMPARE(firstFrameUnlike(streamed, references), -1);
    QVERIFY(randomAccessGivesStreamedFrames(path, streamed));
}

void TestMotion::containersLeavingTheSizeToTheStream_data() {
    QTest::addColumn<QString>("name");
    // FFmpeg's mov demuxer takes an MPEG-4 video's size from the stream alone, not the sample entry.
    QTest::newRow("MPEG-4 video in MP4") << "mpeg4.mp4";
    QTest::newRow("MPEG-4 video in QuickTime") << "mpeg4.mov";
}

void TestMotion::containersLeavingTheSizeToTheStream() {
    QFETCH(QString, name);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    const QString path = folder_.filePath(name);
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=0.5", "-c:v", "mpeg4", path}));
    const QStringList references = ffmpegFrames(path, folder_.path());
    QCOMPARE(references.size(), 5);
    Result<FrameStream> stream = FrameStream::open(path.toStdString());
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().message().c_str());
    QCOMPARE(stream->width(), 160);
    QCOMPARE(stream->height(), 90);
    QCOMPARE(stream->frameInfo(4).width, 160);
    const std::vector<Canvas> streamed = streamedFrames(*stream);
    QCOMPARE(firstFrameUnlike(streamed, references), -1);
    QVERIFY(randomAccessGivesStreamedFrames(path, streamed));
}

void TestMotion::refusedWithAReason_data() {
    QTest::addColumn<QStringList>("encoding"); // ffmpeg's arguments before the output
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=0.3", "-c:v"};
    const QStringList tone{"-f", "lavfi", "-i", "sine=duration=0.2"};
    // FFmpeg decodes these; cameras and phones write none of them.
    QTest::newRow("Flash Screen Video in QuickTime") << picture + QStringList{"flashsv"} << "flashsv.mov"
                                                     << "unsupported video codec flashsv";
    QTest::newRow("Cinepak in QuickTime") << picture + QStringList{"cinepak"} << "cinepak.mov"
                                          << "unsupported video codec cinepak";
    QTest::newRow("FFV1 in Matroska") << picture + QStringList{"ffv1"} << "ffv1.mkv"
                                      << "unsupported video codec ffv1";
    QTest::newRow("Ut Video in Matroska") << picture + QStringList{"utvideo"} << "utvideo.mkv"
                                          << "unsupported video codec utvideo";
    QTest::newRow("Snow in Matroska") << picture + QStringList{"snow", "-strict", "-2"} << "snow.mkv"
                                      << "unsupported video codec snow";
    QTest::newRow("PNG pictures in QuickTime") << picture + QStringList{"png"} << "png.mov"
                                               << "unsupported video codec png";
    QTest::newRow("AAC alone in MP4") << tone + QStringList{"-c:a", "aac"} << "tone.mp4"
                                      << "no video stream";
    QTest::newRow("Opus alone in WebM") << tone + QStringList{"-c:a", "libopus"} << "tone.webm"
                                        << "no video stream";
    // A cover picture is an attached still, not a video.
    const QStringList cover{"-f",
                            "lavfi",
                            "-i",
                            "testsrc=size=64x48:duration=0.1",
                            "-map",
                            "0",
                            "-map",
                            "1",
                            "-frames:v",
                            "1",
                            "-c:a",
                            "aac",
                            "-c:v",
                            "mjpeg",
                            "-disposition:v",
                            "attached_pic"};
    QTest::newRow("M4A with cover art") << tone + cover << "cover.m4a"
                                        << "no video stream";
}

// The reason is the user's to read: it is the failure's detail, not a finding for --info alone.
void TestMotion::refusedWithAReason() {
    QFETCH(QStringList, encoding);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    const QString path = folder_.filePath(name);
    QVERIFY(ffmpeg(encoding + QStringList{path}));
    Result<FrameStream> stream = FrameStream::open(path.toStdString());
    QVERIFY(!stream.ok());
    QCOMPARE(stream.failure().error, ImagingError::NotDecodable);
    QCOMPARE(QString::fromStdString(stream.failure().message()), "not a decodable image (" + reason + ")");
}

void TestMotion::limitsHold_data() {
    QTest::addColumn<MotionFixture>("kind");
    QTest::addColumn<int>("frames");
    QTest::newRow("AVIF") << MotionFixture::AvifSequence << 8;
    QTest::newRow("WebM") << MotionFixture::Vp9Webm << 8;
    QTest::newRow("MP4") << MotionFixture::H264Mp4 << 10;
}

// Refused before a frame is decoded: a canvas over the limit, or more composing than allowed in all; frames
// past the frame limit are left out, and the ones before it are whole.
void TestMotion::limitsHold() {
    QFETCH(MotionFixture, kind);
    QFETCH(int, frames);
    REQUIRE_FIXTURE(path, kind);
    const std::uint64_t canvas = 64 * 48;
    DecodeLimits limits;
    limits.maxCanvasPixels = canvas - 1;
    Result<FrameStream> tooLarge = FrameStream::open(path.toStdString(), limits);
    QVERIFY(!tooLarge.ok());
    QCOMPARE(tooLarge.failure().error, ImagingError::TooLarge);
    limits = DecodeLimits{};
    limits.maxTotalPixels = canvas * std::uint64_t(frames) - 1;
    Result<FrameStream> tooMuchWork = FrameStream::open(path.toStdString(), limits);
    QVERIFY(!tooMuchWork.ok());
    QCOMPARE(tooMuchWork.failure().error, ImagingError::TooLarge);
    limits = DecodeLimits{};
    limits.maxFrameCount = 3;
    Result<FrameStream> threeFrames = FrameStream::open(path.toStdString(), limits);
    QVERIFY(threeFrames.ok());
    QCOMPARE(threeFrames->frameCount(), 3u);
    QVERIFY(!threeFrames->damage());
    QCOMPARE(streamedFrames(*threeFrames).size(), std::size_t(3));
}

void TestMotion::decodersPastTheBudgetAreRefused_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("references");
    QTest::addColumn<int>("budgetMiB"); // the run's --memory: a third of it is the decoders'
    QTest::addColumn<bool>("refused");
    // 256 x 256 in 10-bit 4:4:4 is 384 KiB a picture; 16 references and two more are 6.75 MiB.
    QTest::newRow("16 deep references past the budget") << "256x256"
                                                        << "yuv444p10le" << 16 << 16 << true;
    QTest::newRow("16 deep references within the budget") << "256x256"
                                                          << "yuv444p10le" << 16 << 24 << false;
    // libx264's 3 references at 4K are level 5.1, which bounds a 4K stream's to 5: 7 pictures of 11.9 MiB
    // within a third of 300 MiB, where 18 would not fit.
    QTest::newRow("4K 8-bit 4:2:0 in 300 MiB") << "3840x2160"
                                               << "yuv420p" << 3 << 300 << false;
}

// Before a frame is decoded, from the picture size, the layout the stream's configuration names and the
// references its codec and level allow.
void TestMotion::decodersPastTheBudgetAreRefused() {
    QFETCH(QString, size);
    QFETCH(QString, layout);
    QFETCH(int, references);
    QFETCH(int, budgetMiB);
    QFETCH(bool, refused);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    const QString path = folder_.filePath(size + layout + QStringLiteral(".mp4"));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=10:duration=0.2", "-c:v", "libx264",
                    "-preset", "ultrafast", "-refs", QString::number(references), "-pix_fmt", layout, path}));
    const DecodeLimits limits = DecodeLimits::forBudget(std::uint64_t(budgetMiB) << 20);
    Result<FrameStream> stream = FrameStream::open(path.toStdString(), limits);
    QCOMPARE(!stream.ok(), refused);
    if (refused) {
        QCOMPARE(stream.failure().error, ImagingError::TooLarge);
        return;
    }
    QCOMPARE(streamedFrames(*stream).size(), std::size_t(2));
    QVERIFY(!stream->damage());
}

void TestMotion::picturesPastTheBudgetEndTheFrames_data() {
    QTest::addColumn<bool>("byCanvas"); // the limit passed: the canvas's pixels, or the decoder's bytes
    QTest::newRow("more pixels than a canvas may have") << true;
    QTest::newRow("more bytes than the decoder may hold") << false;
}

// An MP4 whose sample entry says 64 x 48 and whose H.264 stream grows to 1024 x 1024 at frame 6: that frame
// and the stream end with damage, whether the decoder refuses the size or its pictures' bytes pass the
// budget; the frames before it are whole, and the picture is never squeezed into the canvas.
void TestMotion::picturesPastTheBudgetEndTheFrames() {
    QFETCH(bool, byCanvas);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    const QString small = folder_.filePath(QStringLiteral("small.h264"));
    const QString large = folder_.filePath(QStringLiteral("large.h264"));
    const QString path = folder_.filePath(QStringLiteral("growing.mp4"));
    const QStringList h264{"-c:v",     "libx264", "-bf",    "0",
                           "-pix_fmt", "yuv420p", "-bsf:v", "h264_mp4toannexb"};
    QVERIFY(ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=0.6"} + h264 +
                   QStringList{small}));
    QVERIFY(ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=1024x1024:rate=10:duration=0.2"} + h264 +
                   QStringList{large}));
    const QString joined = folder_.filePath(QStringLiteral("growing.h264"));
    QFile joinedFile(joined);
    QVERIFY(joinedFile.open(QIODevice::WriteOnly));
    joinedFile.write(readAll(small) + readAll(large));
    joinedFile.close();
    QVERIFY(ffmpeg({"-r", "10", "-i", joined, "-c", "copy", path}));
    // ffmpeg's muxer writes the size the stream ends with; the sample entry is made to say the first.
    QByteArray bytes = readAll(path);
    const qsizetype entry = bytes.indexOf("avc1", bytes.indexOf("stsd"));
    QVERIFY(entry > 0);
    const char firstSize[4] = {0, 64, 0, 48};
    bytes.replace(entry + 28, 4, firstSize, 4);
    const QStringList references = ffmpegFrames(path, folder_.path());
    QCOMPARE(references.size(), 8);
    DecodeLimits limits;
    if (byCanvas)
        limits.maxCanvasPixels = 512 * 512;
    else
        limits.maxDecoderBytes = 1 << 20;
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(bytes), limits);
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().message().c_str());
    QCOMPARE(stream->width(), 64);
    QCOMPARE(stream->frameCount(), 8u);
    QVERIFY(!stream->damage());
    const std::vector<Canvas> frames = streamedFrames(*stream);
    QCOMPARE(frames.size(), std::size_t(8));
    QVERIFY(stream->damage());
    QCOMPARE(stream->damage()->message(), std::string("bad data in frame 7"));
    for (int k = 0; k < 6; ++k)
        QVERIFY2(largestDifference(frames[k], QImage(references[k])) == 0,
                 qPrintable(QStringLiteral("frame %1").arg(k)));
    for (int k = 6; k < 8; ++k)
        QVERIFY2(
            std::all_of(frames[k].rgba.begin(), frames[k].rgba.end(), [](std::uint8_t v) { return v == 0; }),
            qPrintable(QStringLiteral("frame %1").arg(k)));
    // Going back decodes the frames before it anew, and they are what they were.
    Result<std::unique_ptr<AnimationDecoder>> decoder = openAnimation(bytesOf(bytes), limits);
    QVERIFY(decoder.ok());
    AnimationDecoder& again = *decoder.value();
    for (std::uint32_t k = 0; k < 8; ++k)
        QVERIFY(again.composeNext().ok());
    for (std::uint32_t k : {2u, 5u}) {
        QVERIFY(again.resumeAt(k, again.nextBase()).ok());
        Result<const Canvas*> composed = again.composeNext();
        QVERIFY(composed.ok());
        QVERIFY2(composed.value()->rgba == frames[k].rgba, qPrintable(QStringLiteral("frame %1").arg(k)));
    }
    QCOMPARE(again.damage()->message(), std::string("bad data in frame 7"));
}

void TestMotion::videosReadTheirFileAsTheyGo_data() {
    QTest::addColumn<MotionFixture>("kind");
    QTest::newRow("MP4") << MotionFixture::H264Mp4;
    QTest::newRow("WebM") << MotionFixture::Vp9Webm;
    QTest::newRow("QuickTime") << MotionFixture::HevcMov;
}

// A video opened by its path is read where the demuxer asks, never whole: the limit on the bytes held does
// not apply to it, and its frames are those of its content read into memory.
void TestMotion::videosReadTheirFileAsTheyGo() {
    QFETCH(MotionFixture, kind);
    REQUIRE_FIXTURE(path, kind);
    const std::vector<std::uint8_t> bytes = bytesOf(readAll(path));
    QVERIFY(readsFileAsItGoes(path.toStdString()));
    DecodeLimits limits;
    limits.maxFileBytes = bytes.size() / 4;
    QCOMPARE(FrameStream::openBytes(bytes, limits).failure().error, ImagingError::TooLarge);
    Result<FrameStream> fromFile = FrameStream::open(path.toStdString(), limits);
    QVERIFY(fromFile.ok());
    Result<FrameStream> fromMemory = FrameStream::openBytes(bytes);
    QVERIFY(fromMemory.ok());
    QCOMPARE(fromFile->frameCount(), fromMemory->frameCount());
    const std::vector<Canvas> expected = streamedFrames(*fromMemory);
    const std::vector<Canvas> frames = streamedFrames(*fromFile);
    QCOMPARE(frames.size(), expected.size());
    for (std::size_t k = 0; k < frames.size(); ++k)
        QVERIFY2(frames[k].rgba == expected[k].rgba, qPrintable(QStringLiteral("frame %1").arg(k)));
}

void TestMotion::goingBackDecodesFromKeyframes_data() {
    QTest::addColumn<MotionFixture>("kind");
    QTest::newRow("AVIF") << MotionFixture::AvifSequence;
    QTest::newRow("MP4 with B-frames") << MotionFixture::H264Mp4;
}

// A video goes back by decoding forward from a keyframe, whatever canvas it is given: it holds no
// checkpoints, its frames come back the same the second time, and a frame not among the recent ones is not at
// hand for a view that merely follows along (the window's split, walking down, would decode the file again
// for every look).
void TestMotion::goingBackDecodesFromKeyframes() {
    QFETCH(MotionFixture, kind);
    REQUIRE_FIXTURE(path, kind);
    DecodeLimits limits;
    const std::size_t canvasBytes = 64 * 48 * 4;
    limits.maxCachedBytes = 6 * canvasBytes;
    Result<std::unique_ptr<AnimationDecoder>> decoder = openAnimation(path.toStdString(), limits);
    QVERIFY(decoder.ok());
    RandomAccessFrames frames(std::move(decoder.value()), limits);
    const std::uint32_t count = frames.frameCount();
    std::vector<Canvas> forward;
    for (std::uint32_t k = 0; k < count; ++k) {
        Result<const Canvas*> composed = frames.frame(k);
        QVERIFY(composed.ok());
        forward.push_back(*composed.value());
    }
    QVERIFY(frames.heldCanvasBytes() <= frames.recentCapacity() * canvasBytes);
    for (std::uint32_t k = count; k-- > 0;) {
        Result<const Canvas*> composed = frames.frame(k);
        QVERIFY(composed.ok());
        QVERIFY2(composed.value()->rgba == forward[k].rgba, qPrintable(QStringLiteral("frame %1").arg(k)));
    }
}

void TestMotion::jumpsForwardGiveTheFramesInOrder_data() {
    QTest::addColumn<QStringList>("encoding");
    QTest::addColumn<QString>("name");
    QTest::newRow("H.264 with B-frames, MP4")
        << QStringList{"-c:v", "libx264", "-bf", "2", "-g", "6"} << "jumps-h264.mp4";
    QTest::newRow("H.265 open GOP, Matroska")
        << QStringList{"-c:v", "libx265", "-x265-params",
                       "log-level=none:open-gop=1:keyint=6:min-keyint=6:bframes=3"}
        << "jumps-hevc.mkv";
    QTest::newRow("H.265 open GOP, MP4")
        << QStringList{"-c:v",         "libx265",
                       "-x265-params", "log-level=none:open-gop=1:keyint=6:min-keyint=6:bframes=3",
                       "-tag:v",       "hvc1"}
        << "jumps-hevc.mp4";
    QTest::newRow("VP9, WebM") << QStringList{"-c:v", "libvpx-vp9", "-g", "6"} << "jumps-vp9.webm";
}

// A jump forward past a keyframe the decoder has not reached seeks there instead of decoding every frame
// between: from the start and from every frame to every later one, the frame is the one decoding in order
// gives.
void TestMotion::jumpsForwardGiveTheFramesInOrder() {
    QFETCH(QStringList, encoding);
    QFETCH(QString, name);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    const QString path = folder_.filePath(name);
    QVERIFY(ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2"} + encoding +
                   QStringList{"-pix_fmt", "yuv420p", path}));
    Result<FrameStream> stream = FrameStream::open(path.toStdString());
    QVERIFY(stream.ok());
    const std::vector<Canvas> inOrder = streamedFrames(*stream);
    QCOMPARE(inOrder.size(), std::size_t(20));
    for (std::uint32_t from = 0; from < inOrder.size(); from += 3) {
        for (std::uint32_t to = from + 1; to < inOrder.size(); to += 4) {
            Result<std::unique_ptr<AnimationDecoder>> decoder = openAnimation(path.toStdString(), {});
            QVERIFY(decoder.ok());
            AnimationDecoder& frames = *decoder.value();
            QVERIFY(frames.resumeAt(from, frames.nextBase()).ok());
            Result<const Canvas*> first = frames.composeNext();
            QVERIFY(first.ok() && first.value()->rgba == inOrder[from].rgba);
            QVERIFY(frames.resumeAt(to, frames.nextBase()).ok());
            Result<const Canvas*> second = frames.composeNext();
            QVERIFY2(second.ok() && second.value()->rgba == inOrder[to].rgba,
                     qPrintable(QStringLiteral("frame %1 after frame %2").arg(to).arg(from)));
        }
    }
}

QTEST_GUILESS_MAIN(TestMotion)
#include "tst_motion.moc"
