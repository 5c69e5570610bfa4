/*
 * Writes small animated APNG and WebP files by running external encoders as child processes. Both
 * writers share one helper, which turns a program that is not installed, a time-out, a crash or a
 * non-zero exit code into a warning and false. The WebP path first has giflib write a GIF, which
 * gif2webp then converts.
 */
#include "EncodedFixtures.h"

#include "GifFixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace framesmith::testing {

namespace {

bool run(const QString& program, const QStringList& arguments) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        qWarning("%s is not installed (scripts/setup.sh installs it)", qPrintable(program));
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

} // namespace

bool writeFfmpegApng(const QString& path) {
    return run(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-f",
                "apng", "-plays", "0", path});
}

bool writeGif2Webp(const QString& path) {
    // The intermediate GIF sits beside the target and is removed whether or not the conversion
    // worked.
    const QString gif = path + QStringLiteral(".gif");
    const bool written = writeFixtureGif(solidFramesGif(24, 16, 5), gif) &&
                         run(QStringLiteral("gif2webp"), {"-quiet", gif, "-o", path});
    QFile::remove(gif);
    return written;
}

} // namespace framesmith::testing
