#pragma once

#include <QString>

#include <filesystem>

namespace framesmith::ui {

// The window shows and takes paths with the desktop's separators; the engine opens and writes them as the
// file system spells them.
std::filesystem::path toFileSystemPath(const QString& path);
QString nativePath(const std::filesystem::path& path);

// The folder as the picker gave it, joined with name; a drive or file-system root keeps its one separator.
QString pathInFolder(const QString& folder, const QString& name);

} // namespace framesmith::ui
