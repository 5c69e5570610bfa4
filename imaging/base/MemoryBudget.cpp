/*
 * Derives a memory budget from the machine, estimates what canvases and frames cost, and counts
 * what is reserved. The estimates are plain arithmetic on 4 bytes a pixel in 64 bits. A
 * reservation made with tryReserve() has to be given back with release() for the same number of
 * bytes, and mutex_ guards reserved_ throughout.
 */
#include "MemoryBudget.h"

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace framesmith::imaging {

namespace {

std::uint64_t canvasBytes(int width, int height) {
    // Negative sides become 0 before the cast; cast as they are, they would turn into huge
    // unsigned sizes.
    return std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) * 4;
}

std::uint64_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t(4) << 30; // a modest machine's, when the system does not say
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

std::uint64_t addressSpaceLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    return std::uint64_t(limit.rlim_cur);
}

} // namespace

std::uint64_t defaultMemoryBudget() {
    return std::min(physicalMemory(), addressSpaceLimit()) / 2;
}

std::uint64_t largestCanvasPixels(std::uint64_t budgetBytes) {
    constexpr std::uint64_t canvasesAtOnce = 3;
    constexpr std::uint64_t bytesPerPixel = 4;
    // A budget of 1 GiB gives 89,478,485 pixels; from 3 GiB up the cap of 2^28 decides.
    return std::min(budgetBytes / (canvasesAtOnce * bytesPerPixel), std::uint64_t(1) << 28);
}

std::uint64_t composingBytes(int width, int height, std::uint64_t fileBytes) {
    return fileBytes + 2 * canvasBytes(width, height) + canvasBytes(width, height) / 4;
}

std::uint64_t frameInFlightBytes(int width, int height) {
    return 3 * canvasBytes(width, height);
}

std::uint64_t MemoryBudget::reserved() const {
    const std::lock_guard lock(mutex_);
    return reserved_;
}

bool MemoryBudget::tryReserve(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    // reserved_ stays at or below total_, so this difference cannot wrap, as reserved_ + bytes
    // could.
    if (bytes > total_ - reserved_)
        return false;
    reserved_ += bytes;
    return true;
}

void MemoryBudget::release(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    reserved_ -= std::min(bytes, reserved_);
}

} // namespace framesmith::imaging
