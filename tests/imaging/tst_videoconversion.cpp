// Videos as cameras, phones and chat apps make them: every picture width, chroma layout and codec gives the
// frames "ffmpeg -pix_fmt rgba" gives, to the last column (the suite also runs under AddressSanitizer, which
// catches a conversion writing past a canvas's rows); and rotated or mirrored streams come out as players
// show them.
#include "FrameChecks.h"
#include "FrameStream.h"
#include "Image.h"
#include "WorkerPool.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace framesmith::imaging;
using namespace framesmith::testing;

namespace {

// One way of encoding the test pattern: ffmpeg's arguments after the input, and the decoder ffmpeg must be
// told to use for the reference frames (its own VP8 and VP9 decoders ignore WebM's alpha).
struct Encoding {
    QStringList arguments;
    QString extension;
    QStringList referenceDecoder;
};

// Even widths around multiples of 16, where swscale's blocks once wrote past the rows or left the last
// columns blank, and a phone's and a laptop's screen width; odd ones for the layouts that allow them.
const QList<int> evenWidths = {96, 98, 100, 104, 114, 118, 120, 136, 152, 200, 216, 854, 1000};
const QList<int> oddWidths = {97, 101, 113, 127, 999};

// testsrc2's colours in RGB, which takes odd sizes as they stand.
QString pattern(int width, int height) {
    return QStringLiteral("testsrc2=size=%1x%2:rate=10:duration=0.2,format=rgb24,crop=%3:%4:0:0")
        .arg(width + width % 2)
        .arg(height + height % 2)
        .arg(width)
        .arg(height);
}

bool encode(const QString& input, const Encoding& encoding, const QString& path) {
    return runEncoder(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", input} +
                                                    encoding.arguments + QStringList{path});
}

// Every frame as ffmpeg decodes and converts it, back to back; empty when ffmpeg fails.
QByteArray referenceRgba(const QString& path, const QStringList& decoder, const QStringList& filters = {}) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-v", "error"} + decoder + QStringList{"-i", path} + filters +
                     QStringList{"-fps_mode", "passthrough", "-pix_fmt", "rgba", "-f", "rawvideo", "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return ffmpeg.readAllStandardOutput();
}

// With a pool, pictures of 256 rows or more are converted in bands of rows, each by a scaler of its own.
QByteArray streamedRgba(const QString& path, int& width, int& height, WorkerPool* pool = nullptr) {
    DecodeLimits limits;
    limits.pool = pool;
    Result<FrameStream> stream = FrameStream::open(path.toStdString(), limits);
    if (!stream)
        return {};
    width = stream->width();
    height = stream->height();
    QByteArray frames;
    while (const Canvas* frame = stream->next())
        frames.append(reinterpret_cast<const char*>(frame->rgba.data()), qsizetype(frame->rgba.size()));
    return frames;
}

// The largest difference of any byte, or 256 when the lengths differ.
int largestByteDifference(const QByteArray& actual, const QByteArray& expected) {
    if (actual.size() != expected.size())
        return 256;
    int largest = 0;
    for (qsizetype k = 0; k < actual.size(); ++k)
        largest = std::max(largest, std::abs(int(std::uint8_t(actual[k])) - int(std::uint8_t(expected[k]))));
    return largest;
}

// An MP4's first track header turned by matrix (a, b, c, d in whole units; the shift follows from them).
bool setTrackMatrix(const QString& path, int a, int b, int c, int d, int width, int height) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype header = bytes.indexOf("tkhd");
    if (header < 4 || bytes[header + 4] != 0) // version 0 only
        return false;
    // After the box's type: version and flags, the two times, the track ID, a reserved word, the duration,
    // eight reserved bytes, then layer, group, volume and two reserved bytes.
    const qsizetype matrixAt = header + 4 + 4 + 4 * 4 + 4 + 8 + 8;
    const std::int32_t one = 1 << 16;
    const std::int32_t shiftX = (a < 0 || c < 0) ? (a ? width : height) * one : 0;
    const std::int32_t shiftY = (b < 0 || d < 0) ? (b ? width : height) * one : 0;
    const std::int32_t matrix[9] = {a * one, b * one, 0, c * one, d * one, 0, shiftX, shiftY, 1 << 30};
    for (int k = 0; k < 9; ++k)
        for (int byte = 0; byte < 4; ++byte)
            bytes[matrixAt + 4 * k + byte] = char(std::uint32_t(matrix[k]) >> (24 - 8 * byte));
    return file.seek(0) && file.write(bytes) == bytes.size();
}

} // namespace

Q_DECLARE_METATYPE(Encoding)

class TestVideoConversion : public QObject {
    Q_OBJECT

  private slots:
    void everyWidthMatchesFfmpeg_data();
    void everyWidthMatchesFfmpeg();
    void turnedStreamsShowAsPlayersShowThem_data();
    void turnedStreamsShowAsPlayersShowThem();

  private:
    QTemporaryDir folder_;
};

void TestVideoConversion::everyWidthMatchesFfmpeg_data() {
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("height");
    const auto x264 = [](const char* layout) {
        return Encoding{{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", layout}, "mp4", {}};
    };
    const auto vp9 = [](const char* layout) {
        return Encoding{{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-pix_fmt", layout},
                        "webm",
                        {}};
    };
    const auto av1 = [](const char* layout) {
        return Encoding{{"-c:v", "libaom-av1", "-cpu-used", "8", "-pix_fmt", layout}, "mp4", {}};
    };
    const QList<int> allWidths = evenWidths + oddWidths;
    QTest::newRow("H.264 4:2:0") << x264("yuv420p") << evenWidths << 18;
    // A canvas of huge pages is aligned as the conversion wants it: rows that are whole blocks take it
    // directly.
    QTest::newRow("H.264 4:2:0, 720p") << x264("yuv420p") << QList<int>{1280} << 720;
    QTest::newRow("H.264 4:2:2") << x264("yuv422p") << evenWidths << 18;
    QTest::newRow("H.264 4:4:4") << x264("yuv444p") << allWidths << 19;
    QTest::newRow("H.264 10-bit 4:2:0") << x264("yuv420p10le") << evenWidths << 18;
    QTest::newRow("H.265 4:2:0") << Encoding{{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                              "log-level=none", "-pix_fmt", "yuv420p", "-tag:v", "hvc1"},
                                             "mov",
                                             {}}
                                 << evenWidths << 18;
    QTest::newRow("VP8 4:2:0") << Encoding{{"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "16"},
                                           "webm",
                                           {}}
                               << allWidths << 19;
    QTest::newRow("VP9 4:2:0") << vp9("yuv420p") << allWidths << 19;
    QTest::newRow("VP9 4:4:4") << vp9("yuv444p") << allWidths << 19;
    QTest::newRow("VP9 10-bit 4:2:0") << vp9("yuv420p10le") << allWidths << 19;
    Encoding withAlpha = vp9("yuva420p");
    withAlpha.referenceDecoder = {"-c:v", "libvpx-vp9"};
    QTest::newRow("VP9 4:2:0 with alpha") << withAlpha << allWidths << 19;
    QTest::newRow("AV1 4:2:0") << av1("yuv420p") << allWidths << 19;
    QTest::newRow("AV1 10-bit 4:4:4") << av1("yuv444p10le") << allWidths << 19;
    // Tall enough to be converted in bands where a pool is given: the scaler's own path for 4:2:0 and its
    // filtering one for 10 bits, band edges on odd rows where the layout allows them.
    QTest::newRow("H.264 4:2:0, in bands") << x264("yuv420p") << QList<int>{200} << 390;
    QTest::newRow("H.264 10-bit 4:2:0, in bands") << x264("yuv420p10le") << QList<int>{200} << 390;
    QTest::newRow("VP9 4:4:4, in bands") << vp9("yuv444p") << QList<int>{201} << 301;
    QTest::newRow("VP9 4:2:0 with alpha, in bands") << withAlpha << QList<int>{201} << 301;
}

void TestVideoConversion::everyWidthMatchesFfmpeg() {
    QFETCH(Encoding, encoding);
    QFETCH(QList<int>, widths);
    QFETCH(int, height);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    for (const int width : widths) {
        const QString path = folder_.filePath(QStringLiteral("%1-%2.%3")
                                                  .arg(QTest::currentDataTag())
                                                  .arg(width)
                                                  .arg(encoding.extension)
                                                  .replace(u' ', u'-'));
        QVERIFY2(encode(pattern(width, height), encoding, path), qPrintable(path));
        const QByteArray reference = referenceRgba(path, encoding.referenceDecoder);
        QVERIFY2(!reference.isEmpty(), qPrintable(path));
        int shownWidth = 0;
        int shownHeight = 0;
        const QByteArray frames = streamedRgba(path, shownWidth, shownHeight);
        QCOMPARE(shownWidth, width);
        QCOMPARE(shownHeight, height);
        const int difference = largestByteDifference(frames, reference);
        QVERIFY2(difference == 0,
                 qPrintable(QStringLiteral("%1 pixels wide: %2 of %3 bytes, largest difference %4")
                                .arg(width)
                                .arg(frames.size())
                                .arg(reference.size())
                                .arg(difference)));
        WorkerPool pool(3);
        QVERIFY2(streamedRgba(path, shownWidth, shownHeight, &pool) == frames, qPrintable(path));
    }
}

void TestVideoConversion::turnedStreamsShowAsPlayersShowThem_data() {
    QTest::addColumn<QList<int>>("matrix");   // a, b, c, d of the track header
    QTest::addColumn<QStringList>("filters"); // what turns ffmpeg's unturned frames as the stream is shown
    QTest::addColumn<bool>("swapsSides");
    QTest::addColumn<QString>("description");
    // ffmpeg turns rotated streams by itself (its autorotation); for mirrored ones, which it shows unturned,
    // the same turn is asked of its filters.
    const QStringList automatic;
    QTest::newRow("90° clockwise") << QList<int>{0, 1, -1, 0} << automatic << true << "rotated 90° clockwise";
    QTest::newRow("180°") << QList<int>{-1, 0, 0, -1} << automatic << false << "rotated 180°";
    QTest::newRow("90° anticlockwise")
        << QList<int>{0, -1, 1, 0} << automatic << true << "rotated 90° anticlockwise";
    QTest::newRow("mirrored") << QList<int>{-1, 0, 0, 1} << QStringList{"-noautorotate", "-vf", "hflip"}
                              << false << "mirrored left to right";
    QTest::newRow("upside down") << QList<int>{1, 0, 0, -1} << QStringList{"-noautorotate", "-vf", "vflip"}
                                 << false << "mirrored left to right, then rotated 180°";
    QTest::newRow("mirrored, then 90° clockwise")
        << QList<int>{0, -1, -1, 0} << QStringList{"-noautorotate", "-vf", "hflip,transpose=clock"} << true
        << "mirrored left to right, then rotated 90° clockwise";
}

// The stored pictures are 4:4:4, so that turning before or after the conversion gives the same pixels.
void TestVideoConversion::turnedStreamsShowAsPlayersShowThem() {
    QFETCH(QList<int>, matrix);
    QFETCH(QStringList, filters);
    QFETCH(bool, swapsSides);
    QFETCH(QString, description);
    FRAMESMITH_REQUIRE_ENCODER("ffmpeg");
    const int width = 98;
    const int height = 36;
    const QString path = folder_.filePath(QTest::currentDataTag() + QStringLiteral(".mp4"));
    QVERIFY(encode(pattern(width, height),
                   {{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"}, "mp4", {}}, path));
    QVERIFY(setTrackMatrix(path, matrix[0], matrix[1], matrix[2], matrix[3], width, height));
    // "-noautorotate" is an input option: it goes before the file.
    const bool manual = !filters.isEmpty();
    const QByteArray reference = referenceRgba(path, manual ? QStringList{filters[0]} : QStringList{},
                                               manual ? filters.mid(1) : filters);
    QVERIFY(!reference.isEmpty());
    int shownWidth = 0;
    int shownHeight = 0;
    const QByteArray frames = streamedRgba(path, shownWidth, shownHeight);
    QCOMPARE(shownWidth, swapsSides ? height : width);
    QCOMPARE(shownHeight, swapsSides ? width : height);
    QCOMPARE(largestByteDifference(frames, reference), 0);
    Result<FrameStream> stream = FrameStream::open(path.toStdString());
    QVERIFY(stream && stream->streamFacts());
    QCOMPARE(QString::fromStdString(stream->streamFacts()->orientation.description()), description);
    // Random access turns the frames the same way.
    Result<FrameStream> again = FrameStream::open(path.toStdString());
    QVERIFY(again);
    QVERIFY(randomAccessGivesStreamedFrames(path, streamedFrames(*again)));
}

QTEST_GUILESS_MAIN(TestVideoConversion)
#include "tst_videoconversion.moc"
