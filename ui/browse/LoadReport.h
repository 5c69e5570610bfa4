#pragma once

#include "Image.h"
#include "ImagingError.h"

#include <QString>

namespace framesmith::ui {

// What the file status line says after the file at path was loaded into image, with loaded the outcome:
// why it gave no image, where it broke off, or where it disagrees with itself though every frame was read;
// empty for a file that loaded whole. The frame total of 0 alone would not say why, and none of these is
// worth stopping the user with a box.
QString loadStatusLine(const QString& path, const imaging::Status& loaded, const imaging::Image& image);

} // namespace framesmith::ui
