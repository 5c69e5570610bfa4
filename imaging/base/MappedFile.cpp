#include "MappedFile.h"

#include <sanitizer/asan_interface.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace framesmith::imaging {

namespace {

// The address range of one guarded mapping, rounded out to whole pages; begin 0 when the place is free. It is
// claimed by setting begin and only then end, and freed in the opposite order, so the handler, which reads
// them without a lock, never takes a range that is half written for one.
struct GuardedRange {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free, "the bus error handler cannot take a lock");

// A split holds a few files open at once, each mapped once or once a worker; the window and the Python
// package a few more. Past this many, files are read.
constexpr std::size_t mostGuarded = 256;
std::array<GuardedRange, mostGuarded> guardedRanges;

struct sigaction busActionBefore;
std::uintptr_t pageBytes = 0;

std::optional<std::size_t> guard(std::uintptr_t begin, std::uintptr_t end) {
    for (std::size_t place = 0; place < mostGuarded; ++place) {
        std::uintptr_t free = 0;
        if (guardedRanges[place].begin.compare_exchange_strong(free, begin)) {
            guardedRanges[place].end.store(end);
            return place;
        }
    }
    return std::nullopt;
}

void unguard(std::size_t place) {
    guardedRanges[place].end.store(0);
    guardedRanges[place].begin.store(0);
}

// The end of the guarded range that holds address, 0 where none does.
std::uintptr_t guardedEndAround(std::uintptr_t address) {
    for (const GuardedRange& range : guardedRanges) {
        const std::uintptr_t end = range.end.load();
        const std::uintptr_t begin = range.begin.load();
        if (begin != 0 && begin <= address && address < end)
            return end;
    }
    return 0;
}

// A file is cut from some point to its end, so the pages after the one that failed are gone as well: zeros
// over all of them at once spare a bus error a page.
bool zerosFrom(std::uintptr_t address) {
    const std::uintptr_t end = guardedEndAround(address);
    if (end == 0)
        return false;
    const std::uintptr_t page = address & ~(pageBytes - 1);
    return mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS,
                -1, 0) != MAP_FAILED;
}

// What would have happened without this program's handler. The default action comes once the handler
// returns, as the signal is blocked until then: a fault then happens again without a handler and ends the
// process as it would have.
void passOn(int signal, siginfo_t* info, void* context) {
    if (busActionBefore.sa_flags & SA_SIGINFO) {
        busActionBefore.sa_sigaction(signal, info, context);
        return;
    }
    if (busActionBefore.sa_handler == SIG_IGN && info->si_code <= 0)
        return; // sent by a program, not a fault: ignored as before
    if (busActionBefore.sa_handler != SIG_DFL && busActionBefore.sa_handler != SIG_IGN) {
        busActionBefore.sa_handler(signal);
        return;
    }
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    raise(signal);
}

// Only system calls here: the handler may run inside any function of any thread.
void onBusError(int signal, siginfo_t* info, void* context) {
    const int errorBefore = errno;
    const bool mended = info->si_code > 0 && zerosFrom(reinterpret_cast<std::uintptr_t>(info->si_addr));
    errno = errorBefore;
    if (!mended)
        passOn(signal, info, context);
}

bool installBusGuard() {
    pageBytes = std::uintptr_t(sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &busActionBefore) == 0;
}

bool busGuardInstalled() {
    static const bool installed = installBusGuard();
    return installed;
}

} // namespace

std::optional<MappedFile> MappedFile::map(int descriptor, std::size_t size) {
    if (!busGuardInstalled())
        return std::nullopt;
    void* start = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
    if (start == MAP_FAILED)
        return std::nullopt;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t end = (begin + size + pageBytes - 1) & ~(pageBytes - 1);
    const std::optional<std::size_t> place = guard(begin, end);
    if (!place) {
        munmap(start, size);
        return std::nullopt;
    }
    // Past the end, the last page reads as zeros where a buffer would end: marked, a sanitized build still
    // stops a decoder that reads past the end.
    ASAN_POISON_MEMORY_REGION(static_cast<std::uint8_t*>(start) + size, end - begin - size);
    return MappedFile(static_cast<const std::uint8_t*>(start), size, *place);
}

MappedFile::MappedFile(const std::uint8_t* start, std::size_t size, std::size_t guard)
    : start_(start), size_(size), guard_(guard) {}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)), size_(std::exchange(other.size_, 0)),
      guard_(other.guard_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        start_ = std::exchange(other.start_, nullptr);
        size_ = std::exchange(other.size_, 0);
        guard_ = other.guard_;
    }
    return *this;
}

MappedFile::~MappedFile() {
    release();
}

// Unguarded before it is unmapped: the range may be mapped again by anyone at once.
void MappedFile::release() noexcept {
    if (!start_)
        return;
    unguard(guard_);
    void* start = const_cast<std::uint8_t*>(start_);
    const std::size_t mapped = (size_ + pageBytes - 1) & ~(pageBytes - 1);
    ASAN_UNPOISON_MEMORY_REGION(start, mapped);
    munmap(start, mapped);
}

} // namespace framesmith::imaging
