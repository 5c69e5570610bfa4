#include "Canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace framesmith::imaging {
namespace {

constexpr std::uintptr_t pageBytes = 4096;
constexpr std::size_t smallestMapped = std::size_t(2) << 20;
// Below this, a buffer takes few faults and most likely reuses memory the program already touched.
constexpr std::size_t smallestPopulated = std::size_t(64) << 10;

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

// Huge pages are not asked for: where memory is fragmented, as on a busy machine it soon is, the kernel
// compacts it before it hands one out, and a 1920x1080 GIF split on 15 CPUs in 0.27 s with them against
// 0.16 s without (a 1080p video 0.61 s against 0.49 s); 4 KiB pages asked for in one call cost about
// 0.3 ms a megabyte, every time. Buffers of 2 MiB or more are asked for aligned: the C library then takes
// them from mappings of their own, which go back to the system when freed, rather than from its heap, which
// kept a 4K frame's worth more at the peak.
void* allocateCanvasBytes(std::size_t bytes) {
    void* storage = bytes < smallestMapped ? ::operator new(bytes)
                                           : ::operator new(bytes, std::align_val_t(smallestMapped));
    if (bytes >= smallestPopulated)
        populate(storage, bytes);
    return storage;
}

void freeCanvasBytes(void* storage, std::size_t bytes) {
    if (bytes < smallestMapped)
        ::operator delete(storage);
    else
        ::operator delete(storage, std::align_val_t(smallestMapped));
}

// An 800x600 GIF split on 15 CPUs in 0.154 s with its frames copied out past the cache, against 0.168 s
// with memcpy; a 1920x1080 one as fast either way, and below a megabyte no copy gained.
void copyBypassingCache(const std::uint8_t* source, std::size_t count, std::uint8_t* target) {
    constexpr std::size_t smallestBypassing = std::size_t(1) << 20;
    constexpr std::size_t lineBytes = 64;
    std::size_t done = 0;
#if defined(__SSE2__)
    if (count >= smallestBypassing) {
        // Streaming stores fill whole lines from a line's start; the bytes before the first one go by memcpy.
        done =
            std::min(count, (lineBytes - reinterpret_cast<std::uintptr_t>(target) % lineBytes) % lineBytes);
        std::memcpy(target, source, done);
        for (; done + lineBytes <= count; done += lineBytes)
            for (std::size_t part = 0; part < lineBytes; part += 16)
                _mm_stream_si128(reinterpret_cast<__m128i*>(target + done + part),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done + part)));
        _mm_sfence();
    }
#endif
    std::memcpy(target + done, source + done, count - done);
}

// A target of another size is copied into as its storage is made: reshaped first, it would be cleared first.
void copyFrame(const Canvas& source, Canvas& target) {
    if (target.byteCount() != source.byteCount()) {
        target = source;
        return;
    }
    target.width = source.width;
    target.height = source.height;
    copyBypassingCache(source.rgba.data(), source.byteCount(), target.rgba.data());
}

} // namespace framesmith::imaging
