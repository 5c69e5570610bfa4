#include "SplitLayout.h"

#include "FrameNamePattern.h"
#include "SourceFiles.h"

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
constexpr std::string_view folderPrefix = "Split-";
// The longest file name most file systems take, in bytes.
constexpr std::size_t maxFileNameBytes = 255;
// An extension longer than this is taken for part of the name when a name is shortened.
constexpr std::size_t maxKeptExtensionBytes = 16;

bool isSafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos &&
           name.find_first_of(separators) == std::string::npos;
}

// FNV-1a, enough to tell apart names that were cut to the same start.
std::string shortHash(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char byte : text)
        hash = (hash ^ std::uint8_t(byte)) * 16777619u;
    constexpr char digits[] = "0123456789abcdef";
    std::string hex(8, '0');
    for (std::size_t i = 0; i < hex.size(); ++i)
        hex[hex.size() - 1 - i] = digits[(hash >> (4 * i)) & 0xf];
    return hex;
}

// The first bytes of text up to size, not cutting a UTF-8 character in two.
std::string_view utf8Prefix(std::string_view text, std::size_t size) {
    if (size >= text.size())
        return text;
    while (size > 0 && (std::uint8_t(text[size]) & 0xc0) == 0x80)
        --size;
    return text.substr(0, size);
}

// name when it fits in limit bytes; otherwise its start, "~", a hash of the whole name and its extension,
// so a shortened folder still reads as the file's and two long names that start alike stay apart.
std::string fitName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit)
        return name;
    const std::size_t dot = name.rfind('.');
    const bool keepExtension =
        dot != std::string::npos && dot > 0 && name.size() - dot <= maxKeptExtensionBytes;
    const std::string_view extension =
        keepExtension ? std::string_view(name).substr(dot) : std::string_view{};
    std::string tail(1, '~');
    tail += shortHash(name);
    tail += extension;
    std::string fitted(utf8Prefix(name, limit - tail.size()));
    fitted += tail;
    return fitted;
}

std::string folderName(const std::filesystem::path& source, std::string_view copySuffix) {
    const std::string name = sourceFileName(source);
    const std::string plain =
        std::string(folderPrefix) + (isSafeName(name) ? name : std::string(fallbackName));
    return fitName(plain, maxFileNameBytes - copySuffix.size()) + std::string(copySuffix);
}

constexpr std::string_view standardInputName = "stdin";

// Sources are told apart by where they are, not by how the path was spelt; standard input is nowhere.
std::filesystem::path sourceKey(const std::filesystem::path& source) {
    if (isStandardInput(source))
        return source;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(source, error);
    return (error ? source : absolute).lexically_normal();
}

} // namespace

std::string sourceFileName(const std::filesystem::path& source) {
    if (isStandardInput(source))
        return std::string(standardInputName);
    const std::string text = source.string();
    const std::size_t lastSeparator = text.find_last_of(separators);
    return lastSeparator == std::string::npos ? text : text.substr(lastSeparator + 1);
}

std::string shownSource(const std::filesystem::path& source) {
    return isStandardInput(source) ? std::string(standardInputName) : source.string();
}

std::filesystem::path splitFolderFor(const std::filesystem::path& outputFolder,
                                     const std::filesystem::path& source) {
    return outputFolder / folderName(source, {});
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
    // A link planted in the folder's place would lead every frame out of the output folder.
    std::error_code probe;
    if (std::filesystem::is_symlink(splitFolder, probe))
        return {ImagingError::CannotCreateFolder, "it is a symbolic link"};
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
    std::filesystem::path folder = splitFolderFor(outputFolder_, source);
    for (int copy = 2; foldersGiven_.contains(folder); ++copy)
        folder = outputFolder_ / folderName(source, " (" + std::to_string(copy) + ")");
    foldersGiven_.insert(folder);
    folderBySource_.emplace(key, folder);
    return folder;
}

} // namespace framesmith::imaging
