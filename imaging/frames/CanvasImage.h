#pragma once

#include "Canvas.h"

#include <QImage>
#include <QSize>

namespace framesmith::imaging {

// The canvas as an image of its own, which stays valid whatever happens to the canvas afterwards.
QImage copyToImage(const Canvas& canvas);

// The canvas scaled down, smoothly and keeping its proportions, to fit bound; a canvas that fits keeps its
// size.
QImage thumbnail(const Canvas& canvas, QSize bound);

} // namespace framesmith::imaging
