#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace framesmith::imaging {
namespace {

Status writeFailure(int errorNumber) {
    return {ImagingError::WriteFailed, std::generic_category().message(errorNumber)};
}

// Unique across the threads and processes that may save into one folder at the same time.
std::filesystem::path temporaryNameFor(const std::filesystem::path& path) {
    static std::atomic<unsigned long> counter{0};
    std::string name(1, '.');
    name += path.filename().string();
    name += ".tmp-" + std::to_string(::getpid()) + '-' + std::to_string(counter.fetch_add(1));
    return std::filesystem::path(path).replace_filename(name);
}

// The temporary files being written now, so that a run told to end at once can take them away first. Files
// are made and named while closing is held shared, and closed is set while it is held alone: after that no
// file appears. Under one lock the workers took turns to name their files (many-small.gif split in 0.077 s
// on 15 CPUs, 0.061 s so).
struct TemporaryFiles {
    std::shared_mutex closing;
    bool closed = false; // once removed, no new one is made
    std::mutex mutex;
    std::set<std::filesystem::path> paths;
};

TemporaryFiles& temporaryFiles() {
    static TemporaryFiles files;
    return files;
}

// Creates the temporary file and lists it; -1 with errno set when it cannot be made.
int createListed(const std::filesystem::path& temporary) {
    TemporaryFiles& files = temporaryFiles();
    const std::shared_lock notClosing(files.closing);
    if (files.closed) {
        errno = ECANCELED;
        return -1;
    }
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
        const std::lock_guard lock(files.mutex);
        files.paths.insert(temporary);
    }
    return descriptor;
}

void unlist(const std::filesystem::path& temporary) {
    TemporaryFiles& files = temporaryFiles();
    const std::lock_guard lock(files.mutex);
    files.paths.erase(temporary);
}

int writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        bytes = bytes.subspan(std::size_t(written));
    }
    return 0;
}

int writeAndClose(int descriptor, std::span<const std::uint8_t> bytes) {
    const int writeError = writeAll(descriptor, bytes);
    const int closeError = ::close(descriptor) == 0 ? 0 : errno;
    return writeError != 0 ? writeError : closeError;
}

// Links the file open as descriptor by the descriptor itself where the kernel allows it (Linux 6.10 on, or a
// process that may read any folder), else through its name under /proc: the lookup of that name took a tenth
// of the time a frame file costs the kernel. Once refused, a process goes through /proc from then on.
int linkUnnamed(int descriptor, const std::filesystem::path& name) {
    static std::atomic<bool> linksByDescriptor{true};
    if (linksByDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return errno;
        linksByDescriptor.store(false, std::memory_order_relaxed);
    }
    const std::string descriptorPath = "/proc/self/fd/" + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, descriptorPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                                      : errno;
}

// Names the unnamed file open as descriptor path: linked there when the name is free, else linked to a
// listed temporary name and renamed over what is there. 0 or the reason it failed.
int nameUnnamedFile(int descriptor, const std::filesystem::path& path) {
    TemporaryFiles& files = temporaryFiles();
    std::shared_lock notClosing(files.closing);
    if (files.closed)
        return ECANCELED;
    const int error = linkUnnamed(descriptor, path);
    if (error != EEXIST)
        return error;
    const std::filesystem::path temporary = temporaryNameFor(path);
    if (const int linkError = linkUnnamed(descriptor, temporary); linkError != 0)
        return linkError;
    {
        const std::lock_guard lock(files.mutex);
        files.paths.insert(temporary);
    }
    notClosing.unlock();
    const int renameError = ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (renameError != 0)
        ::unlink(temporary.c_str());
    unlist(temporary);
    return renameError;
}

// Writes into a file without a name (O_TMPFILE) and names it once complete: one entry made in the folder
// instead of a temporary one made, renamed and removed, and nothing left behind by a run that ends halfway,
// whatever ends it. Nothing when the file system makes no such file or it cannot be named (no /proc, or a
// security module that refuses the link); the caller then takes a named temporary file, which also gives the
// reason of any failure that is real.
std::optional<Status> writeUnnamedThenName(const std::filesystem::path& path,
                                           std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return std::nullopt;
    const int writeError = writeAll(descriptor, bytes);
    const int nameError = writeError == 0 ? nameUnnamedFile(descriptor, path) : 0;
    const int closeError = ::close(descriptor) == 0 ? 0 : errno;
    if (nameError != 0 && nameError != ECANCELED)
        return std::nullopt;
    int error = writeError != 0 ? writeError : nameError;
    if (error == 0 && closeError != 0) {
        // The bytes may not all have arrived: no file rather than a damaged one.
        ::unlink(path.c_str());
        error = closeError;
    }
    return error == 0 ? Status::success() : writeFailure(error);
}

} // namespace

Result<StagedFile> StagedFile::write(const std::filesystem::path& path,
                                     const std::filesystem::path& stagingFolder,
                                     std::span<const std::uint8_t> bytes) {
    std::filesystem::path temporary = temporaryNameFor(stagingFolder / path.filename());
    const int descriptor = createListed(temporary);
    if (descriptor < 0)
        return writeFailure(errno);
    StagedFile staged(path, std::move(temporary));
    if (const int error = writeAndClose(descriptor, bytes); error != 0)
        return writeFailure(error);
    return staged;
}

StagedFile::StagedFile(std::filesystem::path path, std::filesystem::path temporary)
    : path_(std::move(path)), temporary_(std::move(temporary)) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::exchange(other.temporary_, {})) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        temporary_ = std::exchange(other.temporary_, {});
    }
    return *this;
}

StagedFile::~StagedFile() {
    discard();
}

Status StagedFile::commit() {
    const int error = ::rename(temporary_.c_str(), path_.c_str()) == 0 ? 0 : errno;
    if (error != 0)
        return writeFailure(error);
    unlist(temporary_);
    temporary_.clear();
    return Status::success();
}

void StagedFile::discard() {
    if (temporary_.empty())
        return;
    ::unlink(temporary_.c_str());
    unlist(temporary_);
    temporary_.clear();
}

Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (std::optional<Status> written = writeUnnamedThenName(path, bytes))
        return *std::move(written);
    // The same through a hidden temporary file in the folder, renamed over path once complete.
    Result<StagedFile> staged =
        StagedFile::write(path, path.has_parent_path() ? path.parent_path() : ".", bytes);
    return staged ? staged.value().commit() : staged.failure();
}

Status writeEncodedFile(const std::filesystem::path& path, const Result<std::vector<std::uint8_t>>& encoded) {
    return encoded ? writeFileAtomically(path, encoded.value()) : encoded.failure();
}

void removeTemporaryFilesForGood() {
    TemporaryFiles& files = temporaryFiles();
    const std::lock_guard closingNow(files.closing);
    const std::lock_guard lock(files.mutex);
    for (const std::filesystem::path& temporary : files.paths)
        ::unlink(temporary.c_str());
    files.paths.clear();
    files.closed = true;
}

} // namespace framesmith::imaging
