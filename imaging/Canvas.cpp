#include "Canvas.h"

#include <new>

#include <sys/mman.h>

namespace framesmith::imaging {
namespace {

constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

std::size_t roundedToHugePages(std::size_t bytes) {
    return (bytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
}

} // namespace

// Only buffers of a huge page or more are aligned and marked: smaller ones would waste most of the page.
void* allocateCanvasBytes(std::size_t bytes) {
    if (bytes < hugePageBytes)
        return ::operator new(bytes);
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
