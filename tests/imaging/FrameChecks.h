#pragma once

// What the tests of the animated formats share: comparing composed canvases with the frames they were made
// from, and running the packaged encoders that make the fixtures.

#include "Canvas.h"
#include "CanvasComparison.h"
#include "FrameStream.h"
#include "Image.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <vector>

namespace framesmith::testing {

// Mean absolute difference over all channels, for lossy encodings; pixels transparent in both count as equal.
inline double meanDifference(const imaging::Canvas& canvas, const QImage& expected) {
    const QImage image = expected.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    for (int y = 0; y < canvas.height; ++y) {
        const std::uint8_t* actual = canvas.row(y);
        const std::uint8_t* wanted = image.constScanLine(y);
        for (int x = 0; x < 4 * canvas.width; x += 4)
            for (int channel = 0; channel < 4 && (actual[x + 3] != 0 || wanted[x + 3] != 0); ++channel)
                sum += std::abs(int(actual[x + channel]) - int(wanted[x + channel]));
    }
    return sum / (4.0 * canvas.width * canvas.height);
}

inline QImage imageOf(const imaging::Canvas& canvas) {
    return QImage(canvas.rgba.data(), canvas.width, canvas.height, canvas.width * 4, QImage::Format_RGBA8888)
        .copy();
}

// A file's whole content; empty where it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline std::vector<std::uint8_t> bytesOf(const QByteArray& data) {
    return {data.begin(), data.end()};
}

// Writes frames as frameK.png, K from 0.
inline QStringList writeFrames(const std::vector<QImage>& frames, const QTemporaryDir& folder) {
    QStringList paths;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        paths << folder.filePath(QStringLiteral("frame%1.png").arg(k));
        frames[k].save(paths.back(), "PNG");
    }
    return paths;
}

inline std::vector<imaging::Canvas> streamedFrames(imaging::FrameStream& stream) {
    std::vector<imaging::Canvas> frames;
    while (const imaging::Canvas* frame = stream.next())
        frames.push_back(*frame);
    return frames;
}

// The index of the first of frames that differs from the PNG of the same index in references, or that has
// none; -1 where there are as many and each is its reference to the byte.
inline int firstFrameUnlike(const std::vector<imaging::Canvas>& frames, const QStringList& references) {
    for (int k = 0; k < int(frames.size()); ++k)
        if (k >= references.size() || largestDifference(frames[std::size_t(k)], QImage(references[k])) != 0)
            return k;
    return int(frames.size()) == references.size() ? -1 : int(frames.size());
}

// Random access, last frame first, resumes from kept canvases and must give the frames the stream gave.
inline bool randomAccessGivesStreamedFrames(const QString& path,
                                            const std::vector<imaging::Canvas>& streamed) {
    imaging::Image image = imaging::Image::load(path.toStdString());
    for (std::uint32_t k = std::uint32_t(streamed.size()); k-- > 0;)
        if (!image.selectActiveFrame(imaging::frameDimensionTime, k).ok() ||
            image.activeFrame()->rgba != streamed[k].rgba)
            return false;
    return true;
}

// Runs one of the packaged encoders; the output goes to the test log when it fails.
inline bool runEncoder(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
                 process.readAll().constData());
        return false;
    }
    return true;
}

} // namespace framesmith::testing

// The fixtures of a test are made by program (scripts/setup.sh installs it); skips visibly without it.
#define FRAMESMITH_REQUIRE_ENCODER(program)                                                                  \
    do {                                                                                                     \
        if (QStandardPaths::findExecutable(QStringLiteral(program)).isEmpty())                               \
            QSKIP(program " not installed (scripts/setup.sh installs it)");                                  \
    } while (false)
