#pragma once

#include "Dialogs.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace framesmith::ui {

// Whether a save may write names into folder: yes when none of them exists, otherwise when the user agreed,
// asked once, to replace those that do. On No it says that nothing was saved.
bool mayReplaceExisting(QWidget* owner, Dialogs& dialogs, const QString& folder, const QStringList& names);

// The names a sprite sheet saved into folder may replace: sheet.png and sheet.json, or the pages'
// sheet-0.png, sheet-0.json, ..., whichever of them are there.
QStringList sheetFilesIn(const QString& folder);

} // namespace framesmith::ui
