// AVIF beyond the frames tst_motion compares: pictures turned by 'irot' and 'imir' against avifdec's frames
// turned by Pillow; frames indexed from the container and decoded when asked for, so that a cut file ends
// where its bytes end and a frame of bad data is transparent; the decoders' memory held to the limits.
#include "AnimationDecoder.h"
#include "FrameChecks.h"
#include "FrameStream.h"
#include "Image.h"

#include <QFile>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// ffmpeg's numbered file names ("%d") for frames, and the name of frame number.
QString numberedFrame(QString names, int number) {
    return names.replace(QStringLiteral("%d"), QString::number(number));
}

bool ffmpeg(const QStringList& arguments) {
    return runEncoder(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
}

// The test pattern, 64 x 48 unless told (not square, so that a quarter turn shows), with alpha falling from
// the left edge to the right.
bool writePatternFrames(const QString& names, int count, QSize size = {64, 48}) {
    return ffmpeg({"-f", "lavfi", "-i",
                   QStringLiteral("testsrc2=size=%1x%2:rate=10,format=rgba,"
                                  "geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255-192*X/W'")
                       .arg(size.width())
                       .arg(size.height()),
                   "-frames:v", QString::number(count), names});
}

// Where each frame's sample lies in the file, as FFmpeg's demuxer reads the track.
struct Sample {
    qint64 offset = 0;
    qint64 size = 0;
    qint64 end() const { return offset + size; }
};

QList<Sample> samplesOf(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_entries", "packet=pos,size", "-of", "csv=p=0", path});
    QList<Sample> samples;
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return samples;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n'))
        if (const QList<QByteArray> fields = line.trimmed().split(','); fields.size() == 2)
            samples << Sample{fields[1].toLongLong(), fields[0].toLongLong()};
    return samples;
}

// A Python 3 that has Pillow: the one on the path, or Debian's where another (pyenv's) comes first.
QString pillowPython() {
    for (const QString& candidate :
         {QStandardPaths::findExecutable(QStringLiteral("python3")), QStringLiteral("/usr/bin/python3")}) {
        QProcess python;
        python.start(candidate, {"-c", "import PIL"});
        if (!candidate.isEmpty() && python.waitForFinished(30000) && python.exitCode() == 0)
            return candidate;
    }
    return {};
}

// Pillow's transposes of the picture at from, in order, written to to. Pillow's ROTATE_90 turns
// anticlockwise, as 'irot' does.
bool transposed(const QString& python, const QString& from, const QStringList& operations,
                const QString& to) {
    const QString script =
        QStringLiteral("import sys\nfrom PIL import Image\nimage = Image.open(sys.argv[1])\n"
                       "for name in sys.argv[3:]:\n"
                       "    image = image.transpose(getattr(Image.Transpose, name))\n"
                       "image.save(sys.argv[2])\n");
    return runEncoder(python, QStringList{"-c", script, from, to} + operations);
}

// Sets the forbidden bit in the header of the sample's frame OBU, which dav1d refuses; a sequence header
// before it stays whole (libavif reads the colours' range from the first one).
bool spoilFrame(QByteArray& bytes, const Sample& sample) {
    for (qint64 at = sample.offset; at < sample.end();) {
        const auto header = std::uint8_t(bytes[at]);
        const int type = header >> 3 & 15;
        if (type == 3 || type == 6) { // a frame header, or a frame
            bytes[at] = char(0xff);
            return true;
        }
        qint64 size = 0;
        qint64 next = at + 1 + (header & 4 ? 1 : 0); // the size, after the extension byte if any
        for (int shift = 0; next < sample.end(); shift += 7) {
            const auto byte = std::uint8_t(bytes[next++]);
            size |= qint64(byte & 127) << shift;
            if (!(byte & 128))
                break;
        }
        at = next + size;
    }
    return false;
}

bool isTransparent(const Canvas& canvas) {
    for (std::size_t alpha = 3; alpha < canvas.rgba.size(); alpha += 4)
        if (canvas.rgba[alpha] != 0)
            return false;
    return true;
}

} // namespace

class TestAvif : public QObject {
    Q_OBJECT

  private slots:
    void turnedAsChromiumShows_data();
    void turnedAsChromiumShows();
    void cutFilesEndWhereTheirBytesEnd_data();
    void cutFilesEndWhereTheirBytesEnd();
    void badFramesAreTransparentUpToTheNextKeyframe_data();
    void badFramesAreTransparentUpToTheNextKeyframe();
    void framesOfAnotherSizeAreTransparent_data();
    void framesOfAnotherSizeAreTransparent();
    void decodersHoldNoMoreThanTheLimit_data();
    void decodersHoldNoMoreThanTheLimit();

  private:
    // ffmpeg's avif muxer over libaom: 8 frames of 64 x 48, a keyframe every third (0, 3 and 6); written
    // once.
    QString keyframeEveryThird();

    QTemporaryDir folder_;
    QString keyframeEveryThird_;
};

QString TestAvif::keyframeEveryThird() {
    if (keyframeEveryThird_.isEmpty()) {
        const QString path = folder_.filePath(QStringLiteral("every-third.avif"));
        if (ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10", "-frames:v", "8", "-c:v",
                    "libaom-av1", "-cpu-used", "8", "-g", "3", "-pix_fmt", "yuv420p", "-f", "avif", path}))
            keyframeEveryThird_ = path;
    }
    return keyframeEveryThird_;
}

void TestAvif::turnedAsChromiumShows_data() {
    // 'irot': quarter turns anticlockwise; 'imir': 0 exchanges top and bottom, 1 left and right; -1: none.
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("mirror");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("grid"); // a still of 2 x 2 tiles of 128 x 96, which libavif puts together
    QTest::addColumn<QString>("described");
    QTest::newRow("a quarter turn") << 1 << -1 << 1 << false << "rotated 90° anticlockwise";
    QTest::newRow("a half turn") << 2 << -1 << 1 << false << "rotated 180°";
    QTest::newRow("three quarter turns") << 3 << -1 << 1 << false << "rotated 90° clockwise";
    QTest::newRow("top and bottom exchanged")
        << -1 << 0 << 1 << false << "mirrored left to right, then rotated 180°";
    QTest::newRow("left and right exchanged") << -1 << 1 << 1 << false << "mirrored left to right";
    // Turned first, then mirrored: the other order gives the opposite diagonal.
    QTest::newRow("a quarter turn, then top and bottom exchanged")
        << 1 << 0 << 1 << false << "mirrored left to right, then rotated 90° anticlockwise";
    QTest::newRow("a sequence: a quarter turn, then left and right exchanged")
        << 1 << 1 << 3 << false << "mirrored left to right, then rotated 90° clockwise";
    QTest::newRow("a grid, not turned") << -1 << -1 << 1 << true << "";
    QTest::newRow("a grid, a quarter turn") << 1 << -1 << 1 << true << "rotated 90° anticlockwise";
}

// Every pixel as avifdec decodes the stored picture, turned by Pillow as the file says; the sides exchanged
// by a quarter turn are the size shown, and going back gives the same frames.
void TestAvif::turnedAsChromiumShows() {
    QFETCH(int, rotation);
    QFETCH(int, mirror);
    QFETCH(int, frames);
    QFETCH(bool, grid);
    QFETCH(QString, described);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    FRAMESMITH_REQUIRE_ENCODER("avifenc");
    FRAMESMITH_REQUIRE_ENCODER("avifdec");
    const QString python = pillowPython();
    if (python.isEmpty())
        QSKIP("python3 with Pillow not installed (scripts/setup.sh installs it)");
    const QString stem = folder_.filePath(
        QStringLiteral("turned-%1-%2-%3-%4").arg(rotation).arg(mirror).arg(frames).arg(grid));
    const QSize size = grid ? QSize(256, 192) : QSize(64, 48);
    QVERIFY(writePatternFrames(stem + "-source-%d.png", frames, size));
    QStringList arguments{"--speed", "10"};
    if (grid)
        arguments << "--grid"
                  << "2x2";
    if (rotation >= 0)
        arguments << "--irot" << QString::number(rotation);
    if (mirror >= 0)
        arguments << "--imir" << QString::number(mirror);
    for (int k = 1; k <= frames; ++k)
        arguments << stem + QStringLiteral("-source-%1.png").arg(k);
    const QString path = stem + ".avif";
    QVERIFY(runEncoder(QStringLiteral("avifenc"), arguments << path));
    QStringList turns;
    if (rotation > 0)
        turns << QStringList{"ROTATE_90", "ROTATE_180", "ROTATE_270"}[rotation - 1];
    if (mirror >= 0)
        turns << (mirror == 0 ? "FLIP_TOP_BOTTOM" : "FLIP_LEFT_RIGHT");

    Result<FrameStream> stream = FrameStream::open(path.toStdString());
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().finding.c_str());
    const bool quarterTurn = rotation % 2 == 1;
    QCOMPARE(stream->width(), quarterTurn ? size.height() : size.width());
    QCOMPARE(stream->height(), quarterTurn ? size.width() : size.height());
    QCOMPARE(stream->frameInfo(0).width, stream->width());
    QVERIFY(stream->streamFacts());
    QCOMPARE(QString::fromStdString(stream->streamFacts()->orientation.description()), described);
    const std::vector<Canvas> streamed = streamedFrames(*stream);
    QCOMPARE(int(streamed.size()), frames);
    for (int k = 0; k < frames; ++k) {
        const QString stored = stem + QStringLiteral("-stored-%1.png").arg(k);
        const QString reference = stem + QStringLiteral("-reference-%1.png").arg(k);
        QVERIFY(runEncoder(QStringLiteral("avifdec"), {"--index", QString::number(k), path, stored}));
        QVERIFY(transposed(python, stored, turns, reference));
        QCOMPARE(largestDifference(streamed[k], QImage(reference)), 0);
    }
    QVERIFY(randomAccessGivesStreamedFrames(path, streamed));
}

void TestAvif::cutFilesEndWhereTheirBytesEnd_data() {
    QTest::addColumn<int>("cutIn");   // the frame whose sample the file ends in
    QTest::addColumn<bool>("inside"); // within the sample; else right after its last byte
    QTest::newRow("in the first frame") << 0 << true;
    QTest::newRow("in a frame after the first keyframe") << 1 << true;
    QTest::newRow("in the second keyframe") << 3 << true;
    QTest::newRow("in the frame after it") << 4 << true;
    QTest::newRow("right after a frame that ends a run") << 5 << false;
    QTest::newRow("in the last frame") << 7 << true;
}

// A frame needs its samples from its keyframe on: the frames before the first whose sample does not end in
// the file are kept, whole, and the file is said to end in that one. A file without its first frame is none.
void TestAvif::cutFilesEndWhereTheirBytesEnd() {
    QFETCH(int, cutIn);
    QFETCH(bool, inside);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    const QString path = keyframeEveryThird();
    QVERIFY(!path.isEmpty());
    const QList<Sample> samples = samplesOf(path);
    QCOMPARE(samples.size(), 8);
    const qint64 kept = inside ? samples[cutIn].offset + samples[cutIn].size / 2 : samples[cutIn].end();
    const int arrived = int(std::count_if(samples.begin(), samples.end(),
                                          [&](const Sample& sample) { return sample.end() <= kept; }));
    Result<FrameStream> whole = FrameStream::open(path.toStdString());
    QVERIFY(whole.ok());
    const std::vector<Canvas> wholeFrames = streamedFrames(*whole);
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(readAll(path).left(kept)));
    if (arrived == 0) {
        QVERIFY(!stream.ok());
        QCOMPARE(stream.failure().error, ImagingError::NotDecodable);
        return;
    }
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().finding.c_str());
    QCOMPARE(int(stream->frameCount()), arrived);
    QVERIFY(stream->damage());
    QCOMPARE(stream->damage()->message(), "data ends in frame " + std::to_string(arrived + 1));
    const std::vector<Canvas> frames = streamedFrames(*stream);
    QCOMPARE(int(frames.size()), arrived);
    for (int k = 0; k < arrived; ++k)
        QVERIFY2(frames[k].rgba == wholeFrames[k].rgba, qPrintable(QStringLiteral("frame %1").arg(k)));
}

void TestAvif::badFramesAreTransparentUpToTheNextKeyframe_data() {
    QTest::addColumn<int>("spoilt"); // the frame whose sample is overwritten
    QTest::addColumn<QList<int>>("transparent");
    QTest::newRow("the first keyframe") << 0 << QList<int>{0, 1, 2};
    QTest::newRow("a frame after a keyframe") << 4 << QList<int>{4, 5};
    QTest::newRow("a keyframe") << 3 << QList<int>{3, 4, 5};
    QTest::newRow("the last frame") << 7 << QList<int>{7};
}

// Nothing is decoded at the open, which sees every frame and no damage. A frame that does not decode is
// damage, known once it is composed, and transparent, and so is every frame predicted from it up to the next
// keyframe, from which the frames are the file's again: the same in order and going back from the last frame.
void TestAvif::badFramesAreTransparentUpToTheNextKeyframe() {
    QFETCH(int, spoilt);
    QFETCH(QList<int>, transparent);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    const QString whole = keyframeEveryThird();
    QVERIFY(!whole.isEmpty());
    const QList<Sample> samples = samplesOf(whole);
    QCOMPARE(samples.size(), 8);
    QByteArray bytes = readAll(whole);
    QVERIFY(spoilFrame(bytes, samples[spoilt]));
    const QString path = folder_.filePath(QStringLiteral("spoilt-%1.avif").arg(spoilt));
    QVERIFY(writeAll(path, bytes));
    Result<FrameStream> wholeStream = FrameStream::open(whole.toStdString());
    QVERIFY(wholeStream.ok());
    const std::vector<Canvas> wholeFrames = streamedFrames(*wholeStream);
    Result<FrameStream> stream = FrameStream::open(path.toStdString());
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().finding.c_str());
    QCOMPARE(stream->frameCount(), 8u);
    QVERIFY(!stream->damage());
    const std::vector<Canvas> frames = streamedFrames(*stream);
    QCOMPARE(frames.size(), std::size_t(8));
    for (int k = 0; k < 8; ++k) {
        const QString frame = QStringLiteral("frame %1").arg(k);
        if (transparent.contains(k))
            QVERIFY2(isTransparent(frames[k]), qPrintable(frame));
        else
            QVERIFY2(frames[k].rgba == wholeFrames[k].rgba, qPrintable(frame));
    }
    QVERIFY(randomAccessGivesStreamedFrames(path, frames));
    // Once composed, the frame that did not decode is the file's damage: a split says so.
    QVERIFY(stream->damage());
    QCOMPARE(stream->damage()->message(), "bad data in frame " + std::to_string(spoilt + 1));
}

void TestAvif::framesOfAnotherSizeAreTransparent_data() {
    QTest::addColumn<int>("width"); // what the 'ispe' box says of the 64 x 48 picture
    QTest::addColumn<int>("height");
    QTest::newRow("taller than its picture") << 64 << 64;
    QTest::newRow("narrower than its picture") << 32 << 48;
    QTest::newRow("its picture's sides exchanged") << 48 << 64;
}

// libavif 0.11 scales a picture to the size its item's 'ispe' box says; such a frame is bad data and shows
// as nothing, never stretched or squeezed into that size.
void TestAvif::framesOfAnotherSizeAreTransparent() {
    QFETCH(int, width);
    QFETCH(int, height);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    FRAMESMITH_REQUIRE_ENCODER("avifenc");
    const QString source = folder_.filePath(QStringLiteral("sized-source-%d.png"));
    const QString still = folder_.filePath(QStringLiteral("sized.avif"));
    QVERIFY(writePatternFrames(source, 1));
    QVERIFY(runEncoder(QStringLiteral("avifenc"), {"--speed", "10", numberedFrame(source, 1), still}));
    QByteArray bytes = readAll(still);
    // 'ispe': its size and type, a version and flags, then the width and height.
    const qsizetype box = bytes.indexOf("ispe");
    QVERIFY(box > 0);
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + box + 8), 64u);
    qToBigEndian<quint32>(quint32(width), bytes.data() + box + 8);
    qToBigEndian<quint32>(quint32(height), bytes.data() + box + 12);
    Result<FrameStream> stream = FrameStream::openBytes(bytesOf(bytes));
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().finding.c_str());
    QCOMPARE(stream->width(), width);
    QCOMPARE(stream->height(), height);
    const std::vector<Canvas> frames = streamedFrames(*stream);
    QCOMPARE(frames.size(), std::size_t(1));
    QVERIFY(isTransparent(frames[0]));
}

void TestAvif::decodersHoldNoMoreThanTheLimit_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("refused");
    // 512 x 512 in 4:2:0 is a picture of 0.75 MiB at 12 bits, half that at 8, and avifenc gives a sequence
    // an alpha plane (0.5 MiB at 12 bits). A sequence keeps up to 8 pictures it refers back to beside the
    // one it decodes, a still is one: 11 MiB, 5.6 MiB and 0.8 MiB against a limit of 8 MiB.
    QTest::newRow("12-bit sequence") << 12 << 8 << true;
    QTest::newRow("8-bit sequence") << 8 << 8 << false;
    QTest::newRow("12-bit still") << 12 << 1 << false;
}

// What libavif and dav1d would hold is reckoned from the container before anything is decoded: over the
// limit, the file is refused as too large; within it, its frames decode.
void TestAvif::decodersHoldNoMoreThanTheLimit() {
    QFETCH(int, depth);
    QFETCH(int, frames);
    QFETCH(bool, refused);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    FRAMESMITH_REQUIRE_ENCODER("avifenc");
    const QString stem = folder_.filePath(QStringLiteral("deep-%1-%2").arg(depth).arg(frames));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=512x512:rate=10", "-frames:v",
                    QString::number(frames), "-pix_fmt", "rgb48be", stem + "-source-%d.png"}));
    QStringList arguments{"--speed", "10", "--depth", QString::number(depth), "--yuv", "420"};
    for (int k = 1; k <= frames; ++k)
        arguments << numberedFrame(stem + "-source-%d.png", k);
    const QString path = stem + ".avif";
    QVERIFY(runEncoder(QStringLiteral("avifenc"), arguments << path));
    DecodeLimits limits;
    limits.maxDecoderBytes = std::uint64_t(8) << 20;
    Result<FrameStream> stream = FrameStream::open(path.toStdString(), limits);
    if (refused) {
        QVERIFY(!stream.ok());
        QCOMPARE(stream.failure().error, ImagingError::TooLarge);
        return;
    }
    QVERIFY2(stream.ok(), stream.ok() ? "" : stream.failure().finding.c_str());
    const std::vector<Canvas> decoded = streamedFrames(*stream);
    QCOMPARE(int(decoded.size()), frames);
    QVERIFY(std::none_of(decoded.begin(), decoded.end(), isTransparent));
}

QTEST_GUILESS_MAIN(TestAvif)
#include "tst_avif.moc"
