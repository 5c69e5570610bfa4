#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>

namespace framesmith::ui {

// The window shows and takes paths with the desktop's separators; the engine opens and writes them as the
// file system spells them.
std::filesystem::path toFileSystemPath(const QString& path);
QString nativePath(const std::filesystem::path& path);

// The folder as the picker gave it, joined with name; a drive or file-system root keeps its one separator.
QString pathInFolder(const QString& folder, const QString& name);

// "NAME - Framesmith" for the file at path, the program's name alone for none.
QString windowTitleFor(const QString& path);
// Where Save As suggests putting frameIndex of the file at animationPath: "NAME-K.png" in folder, K counted
// from 1 as the frame list counts.
QString suggestedFramePath(const QString& folder, const QString& animationPath, std::uint32_t frameIndex);

} // namespace framesmith::ui
