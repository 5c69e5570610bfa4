#include "FilePaths.h"

#include <QDir>
#include <QFile>

namespace framesmith::ui {

std::filesystem::path toFileSystemPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(QDir::fromNativeSeparators(path)).toStdString());
}

QString nativePath(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QFile::decodeName(path.native().c_str()));
}

QString pathInFolder(const QString& folder, const QString& name) {
    // filePath() returns an absolute name unchanged, without the folder.
    return QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(folder)).filePath(name));
}

} // namespace framesmith::ui
