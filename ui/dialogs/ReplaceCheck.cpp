/*
 * Counts the files a save would replace, puts them to the user in one question, and finds the
 * sheet files already lying in a folder.
 */
#include "ReplaceCheck.h"

#include "FilePaths.h"
#include "WindowTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace framesmith::ui {

namespace {

// The folder is filled in last, so a "%1" in its name is not replaced by the count.
QString replaceQuestion(qsizetype existing, const QString& folder) {
    const QString shownFolder = QDir::toNativeSeparators(folder);
    if (existing == 1)
        return QString::fromLatin1(WindowTexts::replaceFileText).arg(shownFolder);
    return QString::fromLatin1(WindowTexts::replaceFilesText).arg(existing).arg(shownFolder);
}

} // namespace

bool mayReplaceExisting(QWidget* owner, Dialogs& dialogs, const QString& folder, const QStringList& names) {
    // A folder in a file's place is not replaced: the save reports it instead.
    qsizetype existing = 0;
    for (const QString& name : names) {
        const QFileInfo target(pathInFolder(folder, name));
        existing += target.exists() && !target.isDir() ? 1 : 0;
    }
    if (existing == 0)
        return true;
    if (dialogs.MessageDlg(owner, replaceQuestion(existing, folder)) == Answer::Yes)
        return true;
    // Reached only after a refusal; with nothing to replace, no box is shown.
    dialogs.ShowMessage(owner, QString::fromLatin1(WindowTexts::nothingSavedText));
    return false;
}

QStringList sheetFilesIn(const QString& folder) {
    // Matches "sheet.png" and "sheet-12.json", but not "sheet-.png" or "Sheet.png".
    static const QRegularExpression sheetName(QStringLiteral("^sheet(-[0-9]+)?\\.(png|json)$"));
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name).filter(sheetName);
}

} // namespace framesmith::ui
