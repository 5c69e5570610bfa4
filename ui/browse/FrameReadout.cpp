/*
 * Builds a tool tip and a short line about one frame from the image's frame info and the patterns
 * in WindowTexts.
 */
#include "FrameReadout.h"

#include "FrameInfo.h"
#include "WindowTexts.h"

#include <cmath>

namespace framesmith::ui {

FrameReadout describeFrame(const imaging::Image& image, std::uint32_t frameIndex, std::uint32_t frameCount) {
    const imaging::FrameInfo info = image.frameInfo(frameIndex);
    FrameReadout readout;
    // Each arg fills the lowest-numbered placeholder left, so this order must match the pattern's
    // numbering. Index 0 reads as frame 1.
    readout.toolTip = QString::fromLatin1(WindowTexts::readoutText)
                          .arg(frameIndex + 1)
                          .arg(frameCount)
                          .arg(image.width())
                          .arg(image.height())
                          .arg(info.delaySeconds(), 0, 'f', 2);
    // Such delays were made for players that ignored them; saying so explains the pace of playback.
    if (info.playedDelaySeconds() != info.delaySeconds())
        readout.toolTip +=
            QString::fromLatin1(WindowTexts::playedDelayText).arg(info.playedDelaySeconds(), 0, 'f', 2);
    // Gives delaySeconds in whole milliseconds, not the played delay: 0.04 s becomes 40.
    readout.line = QString::fromLatin1(WindowTexts::visibleReadoutText)
                       .arg(frameIndex + 1)
                       .arg(frameCount)
                       .arg(std::lround(info.delaySeconds() * 1000))
                       .arg(image.width())
                       .arg(image.height());
    return readout;
}

} // namespace framesmith::ui
