/*
 * Asks for the folder a sprite sheet goes to and returns it only once replacing existing sheet
 * files is settled.
 */
#include "SpriteSheetSaver.h"

#include "ReplaceCheck.h"
#include "WindowTexts.h"

namespace framesmith::ui {

QString sheetFolderToSave(QWidget* parent, Dialogs& dialogs, const QString& sourcePath, QString& lastFolder) {
    if (sourcePath.isEmpty()) {
        dialogs.ShowMessage(parent, QString::fromLatin1(WindowTexts::nothingToSaveText));
        return {};
    }
    const QString folder =
        dialogs.SelectDirectory(parent, QString::fromLatin1(WindowTexts::selectDirectoryCaption), lastFolder);
    if (folder.isEmpty())
        return {};
    // Kept before the question about replacing, so a user who declines still starts from this
    // folder next time.
    lastFolder = folder;
    if (!mayReplaceExisting(parent, dialogs, folder, sheetFilesIn(folder)))
        return {};
    return folder;
}

} // namespace framesmith::ui
