#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace framesmith::imaging {

// An allocator whose resize leaves new elements uninitialised: a scratch buffer that is written in full right
// after growing needs no clearing first, which for frame-sized buffers is a pass over memory saved per frame.
template <class T> struct UninitialisedAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = UninitialisedAllocator<U>; };
    using std::allocator<T>::allocator;

    template <class U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
    template <class U, class... Arguments> void construct(U* place, Arguments&&... arguments) {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

using ScratchBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

} // namespace framesmith::imaging
