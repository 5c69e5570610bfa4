#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace framesmith::imaging {

// An allocator whose resize leaves new elements uninitialised: a buffer that is written in full right after
// growing needs no clearing first, which for frame-sized buffers is a pass over memory saved per frame.
// Storage comes from Base.
template <class T, template <class> class Base = std::allocator> struct UninitialisedAllocator : Base<T> {
    template <class U> struct rebind { using other = UninitialisedAllocator<U, Base>; };

    UninitialisedAllocator() = default;
    template <class U> UninitialisedAllocator(const UninitialisedAllocator<U, Base>&) noexcept {}

    template <class U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
    template <class U, class... Arguments> void construct(U* place, Arguments&&... arguments) {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

using ScratchBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

} // namespace framesmith::imaging
