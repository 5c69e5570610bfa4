#include "SplitLayout.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace framesmith::imaging {

namespace {

#ifdef _WIN32
constexpr std::string_view separators = "\\/:";
#else
constexpr std::string_view separators = "/";
#endif

// Used in place of a name that would not name a file inside the output folder.
constexpr std::string_view fallbackName = "unnamed";

bool isSafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos &&
           name.find_first_of(separators) == std::string::npos;
}

// Sources are told apart by where they are, not by how the path was spelt.
std::filesystem::path sourceKey(const std::filesystem::path& source) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(source, error);
    return (error ? source : absolute).lexically_normal();
}

} // namespace

std::string sourceFileName(const std::filesystem::path& source) {
    const std::string text = source.string();
    const std::size_t lastSeparator = text.find_last_of(separators);
    return lastSeparator == std::string::npos ? text : text.substr(lastSeparator + 1);
}

std::filesystem::path splitFolderFor(const std::filesystem::path& outputFolder,
                                     const std::filesystem::path& source) {
    const std::string name = sourceFileName(source);
    return outputFolder / ("Split-" + (isSafeName(name) ? name : std::string(fallbackName)));
}

std::filesystem::path splitFrameFile(const std::filesystem::path& splitFolder, std::uint32_t frameIndex) {
    return splitFolder / (std::to_string(frameIndex) + ".png");
}

namespace {

// The folder's reason for refusing, or success once a folder stands at path. A file standing in the folder's
// place is named as such, whichever way the system put it.
Status folderMade(const std::filesystem::path& path, std::error_code error) {
    std::error_code probe;
    if (std::filesystem::exists(path, probe) && !std::filesystem::is_directory(path, probe))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        return {ImagingError::CannotCreateFolder, error.message()};
    return Status::success();
}

} // namespace

std::string damagedSplitMessage(const Damage& damage, std::uint32_t framesWritten) {
    return damage.message() + "; " + std::to_string(framesWritten) +
           (framesWritten == 1 ? " frame written" : " frames written");
}

Status createSplitFolder(const std::filesystem::path& splitFolder) {
    std::error_code error;
    std::filesystem::create_directory(splitFolder, error);
    return folderMade(splitFolder, error);
}

Status createOutputFolder(const std::filesystem::path& outputFolder) {
    std::error_code error;
    std::filesystem::create_directories(outputFolder, error);
    return folderMade(outputFolder, error);
}

SplitRunFolders::SplitRunFolders(std::filesystem::path outputFolder)
    : outputFolder_(std::move(outputFolder)) {}

std::filesystem::path SplitRunFolders::folderFor(const std::filesystem::path& source) {
    const std::filesystem::path key = sourceKey(source);
    if (auto known = folderBySource_.find(key); known != folderBySource_.end())
        return known->second;
    const std::filesystem::path plain = splitFolderFor(outputFolder_, source);
    std::filesystem::path folder = plain;
    for (int copy = 2; foldersGiven_.contains(folder); ++copy)
        folder = plain.string() + " (" + std::to_string(copy) + ")";
    foldersGiven_.insert(folder);
    folderBySource_.emplace(key, folder);
    return folder;
}

} // namespace framesmith::imaging
