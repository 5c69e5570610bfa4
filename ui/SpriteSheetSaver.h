#pragma once

#include "Dialogs.h"

#include <QString>

class QWidget;

namespace framesmith::ui {

// "Save as Sprite Sheet...": asks for a folder and writes there the frames of the file at sourcePath as one
// atlas and its description (sheet.png and sheet.json, or pages past a GPU's texture size), laid out as
// framesmith-split --sheet lays them out; then says how it went. Without a file (sourcePath empty) it says
// there is nothing to save.
void saveSpriteSheet(QWidget* parent, Dialogs& dialogs, const QString& sourcePath);

} // namespace framesmith::ui
