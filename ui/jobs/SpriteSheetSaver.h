#pragma once

#include "Dialogs.h"

#include <QString>

class QWidget;

namespace framesmith::ui {

// "Save as Sprite Sheet...": asks for a folder, starting at lastFolder and keeping the one chosen there, and
// writes there the frames of the file at sourcePath as one
// atlas and its description (sheet.png and sheet.json, or pages past a GPU's texture size), laid out as
// framesmith-split --sheet lays them out, after asking before it replaces a sheet there; then says how it
// went and where. Without a file (sourcePath empty) it says there is nothing to save.
void saveSpriteSheet(QWidget* parent, Dialogs& dialogs, const QString& sourcePath, QString& lastFolder);

} // namespace framesmith::ui
