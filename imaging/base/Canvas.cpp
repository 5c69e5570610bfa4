#include "Canvas.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace framesmith::imaging {
namespace {

constexpr std::size_t hugePageBytes = std::size_t(2) << 20;
constexpr std::uintptr_t pageBytes = 4096;
// Below this, a buffer takes few faults and most likely reuses memory the program already touched.
constexpr std::size_t smallestPopulated = std::size_t(64) << 10;

std::size_t roundedToHugePages(std::size_t bytes) {
    return (bytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
}

// Fresh memory is faulted in by the kernel a page at a time as it is first written, and on a virtual machine
// each fault is dear: a 472x298 canvas took 3.6 ms in 137 faults on ours, and 1.4 ms when its pages were
// asked for in one call. Pages already in place cost a walk of their page tables. Only advice: kernels
// before 5.14 refuse it, and the pages are then faulted in as before.
void populate(void* storage, std::size_t bytes) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(storage);
    const std::uintptr_t first = (start + pageBytes - 1) & ~(pageBytes - 1);
    const std::uintptr_t end = (start + bytes) & ~(pageBytes - 1);
    if (end > first)
        static_cast<void>(::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE));
}

// A mapping of rounded bytes (a multiple of the huge page) aligned to a huge page, so that it can be made of
// them: an unaligned one was over- and under-hung by ordinary pages.
void* mapAligned(std::size_t rounded) {
    const std::size_t mapped = rounded + hugePageBytes;
    void* start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t aligned = (begin + hugePageBytes - 1) & ~std::uintptr_t(hugePageBytes - 1);
    if (aligned > begin)
        ::munmap(start, aligned - begin);
    if (const std::uintptr_t after = begin + mapped - (aligned + rounded); after > 0)
        ::munmap(reinterpret_cast<void*>(aligned + rounded), after);
    void* storage = reinterpret_cast<void*>(aligned);
    // Only advice: where huge pages are off or scarce, the buffer is made of ordinary pages.
    static_cast<void>(::madvise(storage, rounded, MADV_HUGEPAGE));
    return storage;
}

// Big buffers freed and kept mapped for the next of their size: the canvases of a file are all one size, and
// a fresh one costs the kernel clearing its pages, most of a jump through a 1080p GIF. Kept apart from
// malloc's heaps, whose threads' heaps never gave back what a split had freed: a window idle after seven
// splits held twice what it held after its first load.
class SpareMappings {
  public:
    void* take(std::size_t rounded) {
        const std::lock_guard lock(mutex_);
        for (auto spare = spares_.begin(); spare != spares_.end(); ++spare) {
            if (spare->second == rounded) {
                void* storage = spare->first;
                keptBytes_ -= rounded;
                spares_.erase(spare);
                return storage;
            }
        }
        return nullptr;
    }
    // False when keeping it would hold too much: the caller unmaps it.
    bool keep(void* storage, std::size_t rounded) noexcept {
        const std::lock_guard lock(mutex_);
        if (keptBytes_ + rounded > maxKeptBytes)
            return false;
        try {
            spares_.emplace_back(storage, rounded);
        } catch (const std::bad_alloc&) { // not an edge: the buffer is unmapped instead of kept
            return false;
        }
        keptBytes_ += rounded;
        return true;
    }
    void release() noexcept {
        const std::lock_guard lock(mutex_);
        for (const auto& [storage, rounded] : spares_)
            ::munmap(storage, rounded);
        spares_.clear();
        keptBytes_ = 0;
    }

  private:
    // Eight 1080p canvases: what a window's preview, its composing thread and a split reuse, while a split of
    // giant canvases stays near its budget.
    static constexpr std::size_t maxKeptBytes = std::size_t(64) << 20;
    std::mutex mutex_;
    std::vector<std::pair<void*, std::size_t>> spares_;
    std::size_t keptBytes_ = 0;
};

SpareMappings& spareMappings() {
    static SpareMappings spares;
    return spares;
}

} // namespace

// Only buffers of a huge page or more are aligned and marked: smaller ones would waste most of the page.
void* allocateCanvasBytes(std::size_t bytes) {
    if (bytes < hugePageBytes) {
        void* storage = ::operator new(bytes);
        if (bytes >= smallestPopulated)
            populate(storage, bytes);
        return storage;
    }
    const std::size_t rounded = roundedToHugePages(bytes);
    if (void* spare = spareMappings().take(rounded))
        return spare;
    return mapAligned(rounded);
}

void freeCanvasBytes(void* storage, std::size_t bytes) {
    if (bytes < hugePageBytes) {
        ::operator delete(storage);
        return;
    }
    const std::size_t rounded = roundedToHugePages(bytes);
    if (!spareMappings().keep(storage, rounded))
        ::munmap(storage, rounded);
}

void releaseSpareCanvasMemory() {
    spareMappings().release();
}

} // namespace framesmith::imaging
