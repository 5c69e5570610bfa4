#include "Platform.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace framesmith::ui {

void KeepFreedMemoryForReuse() {
#ifdef __GLIBC__
    // Buffers under 2 MiB (a frame's PNG buffers, unless the frame is big) come from the heap rather than
    // from fresh mappings, and up to 64 MiB freed at the heap's top stays there. With these, a 380-frame
    // split faulted 7 400 pages instead of 30 000.
    // Canvases are larger, and each is a mapping of its own that goes back to the system when freed: from the
    // heap, playing a 1080p GIF left holes of them between small buffers that no later canvas fitted, and the
    // window held 685 MB after 10 s of playback instead of 221 MB. Canvases are in huge pages, so a fresh
    // one costs a few faults only.
    mallopt(M_MMAP_THRESHOLD, 2 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // One heap for every thread: a thread's own heap keeps below the trim threshold whatever it freed, and
    // no call gives that back, so a window idle after seven splits held twice what it held after its first
    // load (1.07 times with one heap). The split encoding on two cores was no slower for it.
    mallopt(M_ARENA_MAX, 1);
#endif
}

void ReturnFreedMemory() {
#ifdef __GLIBC__
    // What the split freed stays in the heaps of every thread that encoded; a window kept open idle should
    // give it back rather than hold the run's peak.
    malloc_trim(0);
#endif
}

} // namespace framesmith::ui
