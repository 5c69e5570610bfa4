#pragma once

#include <QColor>
#include <QIcon>

namespace framesmith::ui {

enum class MediaSymbol { Play, Pause, PreviousFrame, NextFrame };

// The symbols of the play and step controls drawn in colour, so that they read on the style's dark bars:
// the desktop's own media icons are near black.
QIcon mediaIcon(MediaSymbol symbol, const QColor& colour);

} // namespace framesmith::ui
