#pragma once

#include "ImagingError.h"

#include <new>
#include <utility>

namespace framesmith::imaging {

// The engine's policy when memory runs out: it is one file's or one frame's failure, never the end of the
// program. The limits keep what a file may ask for bounded, but a machine short of memory can still refuse
// any allocation. So std::bad_alloc is caught only at the edge of the work done for one frame or one file,
// where the state a throw may have left half-made is dropped, and becomes ImagingError::OutOfMemory (or,
// for work that only saves time, such as encoding frames ahead, the work left undone: it is done again
// when needed, where a failure can be told). Below those edges nothing catches it.

// Runs work, which gives a Status or a Result; when memory runs out, calls dropHalfMade and gives
// ImagingError::OutOfMemory instead.
template <class Work, class DropHalfMade>
auto outOfMemoryAsFailure(Work&& work, DropHalfMade&& dropHalfMade) -> decltype(work()) {
    try {
        return std::forward<Work>(work)();
    } catch (const std::bad_alloc&) {
        std::forward<DropHalfMade>(dropHalfMade)();
        return Failure{ImagingError::OutOfMemory, {}};
    }
}

template <class Work> auto outOfMemoryAsFailure(Work&& work) -> decltype(work()) {
    return outOfMemoryAsFailure(std::forward<Work>(work), [] {});
}

} // namespace framesmith::imaging
