#pragma once

#include <QString>

namespace framesmith::testing {

// Animated files written by the packaged encoders (scripts/setup.sh installs them), for the tests of both
// fronts. Each gives false, with a warning, when its encoder is missing or fails.

// Five frames of 64 x 48 of ffmpeg's test pattern through ffmpeg's apng muxer, looping forever.
bool writeFfmpegApng(const QString& path);
// solidFramesGif(24, 16, 5) through gif2webp: five lossless WebP frames.
bool writeGif2Webp(const QString& path);

} // namespace framesmith::testing
