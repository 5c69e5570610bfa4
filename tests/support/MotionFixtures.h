#pragma once

#include <QString>
#include <QStringList>

namespace framesmith::testing {

// Animated AVIFs and short videos written by the packaged encoders (ffmpeg, avifenc; scripts/setup.sh
// installs them), with the frames the formats' own decoders (avifdec, ffmpeg) give for them as RGBA PNGs.
// All are 64 x 48 pictures of ffmpeg's moving test pattern.
enum class MotionFixture {
    AvifSequence,     // ffmpeg's avif muxer, AV1 in 4:2:0, 8 frames at 10 per second
    AvifWithAlpha,    // avifenc from PNGs with a transparent gradient, 4 frames of 0.1, 0.2, 0.1 and 0.3 s
    H264Mp4,          // libx264 in MP4 with B-frames and its index first, 10 frames at 25 per second
    Vp9Webm,          // libvpx-vp9 in WebM, 8 frames at 10 per second
    Vp9WebmWithAlpha, // the same in yuva420p: WebM's alpha side data
    VariableRateMp4,  // libx264 from a concat list: frames of 0.12, 0.24, 0.04, 0.48 and 0.04 s
    HevcMov,          // libx265 in QuickTime, 8 frames at 10 per second
    Av1Mp4,           // libaom in MP4, 8 frames at 10 per second
    Vp8MkvWithAlpha,  // libvpx's VP8 in yuva420p, in Matroska, 8 frames at 10 per second
};

// The programs that write the fixture and its reference frames.
QStringList encodersOf(MotionFixture fixture);
// Writes the fixture into folder; its path, or empty (with a warning) when an encoder fails.
QString writeMotionFixture(MotionFixture fixture, const QString& folder);
// The frames of the fixture at path as its format's own decoder gives them, in order: PNG files in folder.
QStringList referenceFrames(MotionFixture fixture, const QString& path, const QString& folder);

} // namespace framesmith::testing
