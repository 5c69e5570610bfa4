/*
 * Converts between the window's path strings and file system paths, and builds the names shown or
 * suggested from them. Separators are turned into Qt's forward slashes before Qt takes a path
 * apart, and back to native ones for display.
 */
#include "FilePaths.h"

#include "PrintableText.h"
#include "UnitConst.h"
#include "WindowTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace framesmith::ui {

std::filesystem::path toFileSystemPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(QDir::fromNativeSeparators(path)).toStdString());
}

QString nativePath(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QFile::decodeName(path.native().c_str()));
}

QString pathInFolder(const QString& folder, const QString& name) {
    return QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(folder)).filePath(name));
}

QString windowTitleFor(const QString& path) {
    const QString product = QString::fromLatin1(UnitConst::kProductName);
    if (path.isEmpty())
        return product;
    // A name with control characters must not break the title bar.
    const QString name = printable(QFileInfo(QDir::fromNativeSeparators(path)).fileName());
    // Both values go in with one arg call, so a %1 or %2 inside a file name is left as it is.
    return QString::fromLatin1(WindowTexts::titleWithFileText).arg(name, product);
}

QString suggestedFramePath(const QString& folder, const QString& animationPath, std::uint32_t frameIndex) {
    // Only the last suffix is dropped: "a.b.gif" gives "a.b", and frame index 0 becomes number 1.
    const QString name = QFileInfo(QDir::fromNativeSeparators(animationPath)).completeBaseName();
    return pathInFolder(folder,
                        QString::fromLatin1(WindowTexts::frameFileNameText).arg(name).arg(frameIndex + 1));
}

} // namespace framesmith::ui
