#pragma once

#include "Dialogs.h"

#include <QString>

class QWidget;

namespace framesmith::ui {

// Where "Save as Sprite Sheet..." writes the sheet of the file at sourcePath: asks for a folder, starting at
// lastFolder and keeping the one chosen there, and whether to replace a sheet there. Empty when the user
// went back, or when there is no file (sourcePath empty), which it says.
QString sheetFolderToSave(QWidget* parent, Dialogs& dialogs, const QString& sourcePath, QString& lastFolder);

} // namespace framesmith::ui
