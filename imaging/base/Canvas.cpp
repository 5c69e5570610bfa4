#include "Canvas.h"

#include <cstdint>
#include <new>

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
    void* storage = ::operator new(rounded, std::align_val_t(hugePageBytes));
    // Only advice: where huge pages are off or scarce, the buffer is made of ordinary pages.
    static_cast<void>(::madvise(storage, rounded, MADV_HUGEPAGE));
    return storage;
}

void freeCanvasBytes(void* storage, std::size_t bytes) {
    if (bytes < hugePageBytes)
        ::operator delete(storage);
    else
        ::operator delete(storage, std::align_val_t(hugePageBytes));
}

} // namespace framesmith::imaging
