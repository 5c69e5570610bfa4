#include "SpriteSheetSaver.h"

#include "FilePaths.h"
#include "MemoryBudget.h"
#include "Platform.h"
#include "ReplaceCheck.h"
#include "RunReport.h"
#include "SpriteSheetFile.h"
#include "WindowTexts.h"

#include <QDir>

namespace framesmith::ui {

void saveSpriteSheet(QWidget* parent, Dialogs& dialogs, const QString& sourcePath, QString& lastFolder) {
    if (sourcePath.isEmpty()) {
        dialogs.ShowMessage(parent, QString::fromLatin1(WindowTexts::nothingToSaveText));
        return;
    }
    const QString folder =
        dialogs.SelectDirectory(parent, QString::fromLatin1(WindowTexts::selectDirectoryCaption), lastFolder);
    if (folder.isEmpty())
        return;
    lastFolder = folder;
    if (!mayReplaceExisting(parent, dialogs, folder, sheetFilesIn(folder)))
        return;
    RunReport report(QStringLiteral("sprite sheet"), QStringLiteral("sprite sheets"),
                     QStringLiteral("saved"));
    {
        const HourglassCursor hourglass;
        const std::optional<imaging::SplitFailure> failure =
            imaging::writeSpriteSheet(toFileSystemPath(sourcePath), toFileSystemPath(folder),
                                      imaging::SheetSettings{}, imaging::defaultMemoryBudget());
        report.record(failure ? std::optional(WriteFailure(*failure)) : std::nullopt);
    }
    dialogs.ShowMessage(
        parent, report.endMessage(
                    QString::fromLatin1(WindowTexts::sheetSavedText).arg(QDir::toNativeSeparators(folder))));
}

} // namespace framesmith::ui
