#pragma once

#include "Image.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>

// Checks of what a split or save wrote, against the engine's own composition of the source.
namespace framesmith::testing {

inline QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Stands in for a file of any content, such as one that only claims to be a GIF.
inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The frame the engine composes for frameIndex of gif, as straight RGBA.
inline QImage composedFrame(const QString& gif, std::uint32_t frameIndex) {
    imaging::Image image = imaging::Image::load(QFile::encodeName(gif).toStdString());
    if (!image.selectActiveFrame(imaging::frameDimensionTime, frameIndex).ok())
        return {};
    const imaging::Canvas& canvas = *image.activeFrame();
    return QImage(canvas.rgba.data(), canvas.width, canvas.height, qsizetype(canvas.width) * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

// Empty when the PNG at png, read back by Qt's own decoder, holds exactly frameIndex of gif; otherwise what
// differs. Fully transparent pixels compare by alpha only: PNG may keep any colour under them.
inline QString writtenFrameProblem(const QString& png, const QString& gif, std::uint32_t frameIndex) {
    QImageReader reader(png);
    const QImage written = reader.read().convertToFormat(QImage::Format_RGBA8888);
    if (written.isNull())
        return QStringLiteral("%1: unreadable (%2)").arg(png, reader.errorString());
    const QImage expected = composedFrame(gif, frameIndex);
    if (written.size() != expected.size())
        return QStringLiteral("%1: size differs from frame %2").arg(png).arg(frameIndex);
    for (int y = 0; y < expected.height(); ++y) {
        const auto* got = reinterpret_cast<const std::uint32_t*>(written.constScanLine(y));
        const auto* want = reinterpret_cast<const std::uint32_t*>(expected.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            const bool bothClear = qAlpha(written.pixel(x, y)) == 0 && qAlpha(expected.pixel(x, y)) == 0;
            if (got[x] != want[x] && !bothClear)
                return QStringLiteral("%1: pixel (%2, %3) differs from frame %4")
                    .arg(png)
                    .arg(x)
                    .arg(y)
                    .arg(frameIndex);
        }
    }
    return {};
}

inline QStringList numericOrder(QStringList names) {
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

// The names of the PNG files in folder, in numeric order where they are numbers.
inline QStringList pngNames(const QString& folder) {
    return numericOrder(QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files));
}

// Every file in folder, hidden ones too, in numeric order where they are numbers: a save or split writes its
// frames and nothing else (no timing files, no temporary file left behind).
inline QStringList allFileNames(const QString& folder) {
    return numericOrder(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System));
}

inline QStringList numberedNames(int first, int last) {
    QStringList names;
    for (int number = first; number <= last; ++number)
        names << QStringLiteral("%1.png").arg(number);
    return names;
}

} // namespace framesmith::testing
