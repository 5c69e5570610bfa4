/*
 * Generates short animations and videos with ffmpeg and avifenc, then decodes such a file back
 * into numbered PNGs that serve as the expected frames. Most fixtures come from a single ffmpeg
 * call on a synthetic pattern; those with uneven frame times first write the pattern as PNGs and
 * assemble these with a duration for each. Writing comes first, because the reference step takes
 * the resulting path and derives its PNG names from the file's base name.
 */
#include "MotionFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace framesmith::testing {

namespace {

// The placeholders are filled in order, rate and then seconds; their product is the number of
// frames, so 10 and 0.8 give 8.
const QString pattern = QStringLiteral("testsrc=size=64x48:rate=%1:duration=%2");

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing
    // encoder ends up here too. Merged channels put the encoder's error text into the warning.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
                 process.readAll().constData());
        return false;
    }
    return true;
}

// ffmpeg's numbered file names ("%d") for frames, and the name of frame number.
QString numbered(const QString& names, int number) {
    // replace edits in place, so it works on a copy and the pattern in names stays usable for the
    // next number.
    QString name = names;
    return name.replace(QStringLiteral("%d"), QString::number(number));
}

// Keeps ffmpeg quiet except for errors and lets it overwrite existing output, as it would
// otherwise ask before replacing a file.
bool ffmpeg(const QStringList& arguments) {
    return run(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
}

// The test pattern with alpha falling from opaque at the left edge to transparent at the right.
QString transparentPattern(int rate, double seconds) {
    // Alpha drops by 4 a column, from 255 at column 0 to 255 - 63 * 4 = 3 at column 63, so it
    // stays within a byte over the 64 columns. The inner quotes keep the commas in r(X,Y) from
    // being read as filter separators.
    return pattern.arg(rate).arg(seconds) +
           QStringLiteral(",format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':"
                          "a='255-X*4'");
}

bool writeAvifWithAlpha(const QString& path, const QString& folder) {
    const QString frames = QDir(folder).filePath(QStringLiteral("alpha-source-%d.png"));
    // 0.4 seconds at 10 per second make the four PNGs used below. ffmpeg numbers them from 1,
    // hence k + 1.
    if (!ffmpeg({"-f", "lavfi", "-i", transparentPattern(10, 0.4), frames}))
        return false;
    QStringList arguments{"--speed", "10", "--timescale", "10", "--yuv", "420"};
    // In units of the timescale of 10 per second: 1 is 0.1 s and 3 is 0.3 s. avifenc applies a
    // duration to the input that follows it, so each one goes before its file name.
    const int durations[] = {1, 2, 1, 3};
    for (int k = 0; k < 4; ++k)
        arguments << "--duration" << QString::number(durations[k]) << numbered(frames, k + 1);
    return run(QStringLiteral("avifenc"), arguments << path);
}

bool writeVariableRateMp4(const QString& path, const QString& folder) {
    const QDir dir(folder);
    const QString frames = dir.filePath(QStringLiteral("vfr-source-%d.png"));
    // One picture a second for five seconds gives five PNGs, one for each entry of durations.
    if (!ffmpeg({"-f", "lavfi", "-i", pattern.arg(1).arg(5), frames}))
        return false;
    // Multiples of 40 ms: the concat demuxer times still pictures at 25 per second.
    const char* durations[] = {"0.12", "0.24", "0.04", "0.48", "0.2"};
    QString list = QStringLiteral("ffconcat version 1.0\n");
    for (int k = 0; k < 5; ++k)
        list += QStringLiteral("file '%1'\nduration %2\n").arg(numbered(frames, k + 1), durations[k]);
    const QString listPath = dir.filePath(QStringLiteral("vfr.ffconcat"));
    QFile listFile(listPath);
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list.toUtf8()) != list.toUtf8().size())
        return false;
    // Flushes the list to disk before ffmpeg, a separate process, reads it.
    listFile.close();
    // Turning safe mode off lets the list name files by absolute path. Passthrough keeps the
    // uneven timestamps instead of filling them up to a constant rate, and a timescale of 1000
    // stores them in milliseconds, so 0.12 s is 120.
    return ffmpeg({"-f", "concat", "-safe", "0", "-i", listPath, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                   "-fps_mode", "passthrough", "-video_track_timescale", "1000", path});
}

} // namespace

// avifdec is listed for both AVIF fixtures because referenceFrames decodes them with it; the
// others are written and read back by ffmpeg alone.
QStringList encodersOf(MotionFixture fixture) {
    return fixture == MotionFixture::AvifWithAlpha || fixture == MotionFixture::AvifSequence
               ? QStringList{"ffmpeg", "avifenc", "avifdec"}
               : QStringList{"ffmpeg"};
}

QString writeMotionFixture(MotionFixture fixture, const QString& folder) {
    const QDir dir(folder);
    QString path;
    // Each case sets path before encoding, so the final return needs this flag to tell a finished
    // file from a failed one.
    bool written = false;
    switch (fixture) {
    case MotionFixture::AvifSequence:
        path = dir.filePath(QStringLiteral("sequence.avif"));
        written = ffmpeg({"-f", "lavfi", "-i", pattern.arg(10).arg(0.8), "-c:v", "libaom-av1", "-cpu-used",
                          "8", "-pix_fmt", "yuv420p", "-f", "avif", path});
        break;
    case MotionFixture::AvifWithAlpha:
        path = dir.filePath(QStringLiteral("alpha.avif"));
        written = writeAvifWithAlpha(path, folder);
        break;
    case MotionFixture::H264Mp4:
        path = dir.filePath(QStringLiteral("h264.mp4"));
        written = ffmpeg({"-f", "lavfi", "-i", pattern.arg(25).arg(0.4), "-c:v", "libx264", "-pix_fmt",
                          "yuv420p", "-bf", "2", "-movflags", "+faststart", path});
        break;
    case MotionFixture::Vp9Webm:
        path = dir.filePath(QStringLiteral("vp9.webm"));
        written = ffmpeg({"-f", "lavfi", "-i", pattern.arg(10).arg(0.8), "-c:v", "libvpx-vp9", path});
        break;
    case MotionFixture::Vp9WebmWithAlpha:
        path = dir.filePath(QStringLiteral("vp9-alpha.webm"));
        written = ffmpeg({"-f", "lavfi", "-i", transparentPattern(10, 0.8), "-c:v", "libvpx-vp9", "-pix_fmt",
                          "yuva420p", path});
        break;
    case MotionFixture::VariableRateMp4:
        path = dir.filePath(QStringLiteral("variable-rate.mp4"));
        written = writeVariableRateMp4(path, folder);
        break;
    case MotionFixture::HevcMov:
        path = dir.filePath(QStringLiteral("hevc.mov"));
        // x265 prints its own log besides ffmpeg's, so it is silenced separately. The hvc1 tag is
        // the HEVC sample entry that Apple's players expect.
        written = ffmpeg({"-f", "lavfi", "-i", pattern.arg(10).arg(0.8), "-c:v", "libx265", "-x265-params",
                          "log-level=none", "-pix_fmt", "yuv420p", "-tag:v", "hvc1", path});
        break;
    case MotionFixture::Av1Mp4:
        path = dir.filePath(QStringLiteral("av1.mp4"));
        written = ffmpeg({"-f", "lavfi", "-i", pattern.arg(10).arg(0.8), "-c:v", "libaom-av1", "-cpu-used",
                          "8", "-pix_fmt", "yuv420p", path});
        break;
    case MotionFixture::Vp8MkvWithAlpha:
        path = dir.filePath(QStringLiteral("vp8-alpha.mkv"));
        // ffmpeg's VP8 encoder does not combine alpha with automatic alternate reference frames,
        // so these are turned off.
        written = ffmpeg({"-f", "lavfi", "-i", transparentPattern(10, 0.8), "-c:v", "libvpx", "-pix_fmt",
                          "yuva420p", "-auto-alt-ref", "0", "-f", "matroska", path});
        break;
    }
    return written ? path : QString();
}

QStringList referenceFrames(MotionFixture fixture, const QString& path, const QString& folder) {
    const QDir dir(folder);
    const QString stem = QFileInfo(path).completeBaseName();
    QStringList frames;
    if (fixture == MotionFixture::AvifSequence || fixture == MotionFixture::AvifWithAlpha) {
        // Asks for one frame at a time, starting at 0. The loop is left only by returning, so AVIF
        // files never reach the ffmpeg path below; a failure on the first frame gives an empty
        // list.
        for (int k = 0;; ++k) {
            const QString frame = dir.filePath(QStringLiteral("%1-reference-%2.png").arg(stem).arg(k));
            QProcess avifdec;
            avifdec.start(QStringLiteral("avifdec"), {"--index", QString::number(k), path, frame});
            // avifdec fails past the last frame: that is where the sequence ends.
            if (!avifdec.waitForFinished(60000) || avifdec.exitCode() != 0 || !QFile::exists(frame))
                return frames;
            frames << frame;
        }
    }
    // ffmpeg's own VP8 and VP9 decoders ignore the alpha side data; libvpx's decode it.
    const QStringList decoder = fixture == MotionFixture::Vp9WebmWithAlpha ? QStringList{"-c:v", "libvpx-vp9"}
                                : fixture == MotionFixture::Vp8MkvWithAlpha ? QStringList{"-c:v", "libvpx"}
                                                                            : QStringList{};
    const QString named = dir.filePath(stem + QStringLiteral("-reference-%d.png"));
    // The decoder option stands before -i, where it applies to the input. Passthrough gives one
    // PNG per decoded frame even when the frame times are uneven.
    if (!ffmpeg(decoder + QStringList{"-i", path, "-fps_mode", "passthrough", "-pix_fmt", "rgba",
                                      "-start_number", "0", named}))
        return frames;
    // ffmpeg does not report how many frames it wrote, so the files are counted up from 0 until a
    // number is missing.
    for (int k = 0; QFile::exists(numbered(named, k)); ++k)
        frames << numbered(named, k);
    return frames;
}

} // namespace framesmith::testing
